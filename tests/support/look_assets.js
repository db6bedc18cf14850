// The files the look rests on, read the same way in Chromium and in the real host: each font face loads
// from the site over its declared range of weights, and the weights of a range look different (a file
// of one weight would show them all alike, since a declared range is never drawn bolder artificially);
// the photograph is a WebP picture the page can decode; and the built sheets give the glass surfaces'
// blur in its prefixed form before the unprefixed one, each with its own value. Both engines read the
// prefixed property as another name of the unprefixed one, so that form is read from the sheets' text.

// Runs in the page.
async function assetFacts() {
  await Promise.all(
    ['400 20px Inter', '600 20px Inter', '500 20px "Inter Tight"', '800 20px "Inter Tight"'].map((font) =>
      document.fonts.load(font),
    ),
  );
  await document.fonts.ready;
  const faces = [...document.fonts]
    .map((face) => `${face.family.replace(/["']/g, '')} ${face.weight} ${face.display} ${face.status}`)
    .sort();
  const context = document.createElement('canvas').getContext('2d');
  const width = (font) => {
    context.font = font;
    return context.measureText('Velmora Desktop, Finder and Trash').width;
  };
  const sheets = await Promise.all(
    [...document.styleSheets]
      .filter((sheet) => sheet.href)
      .map((sheet) => fetch(sheet.href).then((r) => r.text())),
  );
  // Every blur declaration of each surface's rules, in the order the sheets give them.
  const blur = {};
  for (const selector of ['.login', '.menubar', '.dock']) {
    const rule = new RegExp(`(?:^|})${selector.replace('.', '\\.')}\\{([^}]*)`, 'g');
    blur[selector] = sheets.flatMap((text) =>
      [...text.matchAll(rule)].flatMap(
        (match) => match[1].match(/(?:-webkit-)?backdrop-filter:[^;}]*/g) ?? [],
      ),
    );
  }
  const photo = await fetch('/media/beach-poster.webp');
  const picture = await createImageBitmap(await photo.blob());
  return {
    faces,
    interWeightsDiffer: width('600 40px Inter') > width('400 40px Inter'),
    interTightWeightsDiffer: width('800 40px "Inter Tight"') > width('500 40px "Inter Tight"'),
    blur,
    photograph: {
      status: photo.status,
      type: photo.headers.get('content-type'),
      decoded: picture.width > 0 && picture.height > 0,
    },
  };
}

// `ui` as in look.js.
export function lookAssets(ui) {
  return ui.read(assetFacts);
}

lookAssets.expected = {
  faces: ['Inter 400 600 swap loaded', 'Inter Tight 500 800 swap loaded'],
  interWeightsDiffer: true,
  interTightWeightsDiffer: true,
  blur: {
    '.login': ['-webkit-backdrop-filter:blur(18px)', 'backdrop-filter:blur(18px)saturate(1.2)'],
    '.menubar': ['-webkit-backdrop-filter:blur(20px)', 'backdrop-filter:blur(20px)saturate(1.4)'],
    '.dock': ['-webkit-backdrop-filter:blur(24px)', 'backdrop-filter:blur(24px)saturate(1.5)'],
  },
  photograph: { status: 200, type: 'image/webp', decoded: true },
};
