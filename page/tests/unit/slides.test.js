import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOMParser as XmlParser } from '@xmldom/xmldom';
import { mediaTypeFor, renderPptx, resolveTarget, safeColour, slidePathFor } from '../../src/slides.js';
import { loadDeck, pictureXml, shapeXml, slideXml } from '../support/pptx_deck.js';

const W = 12192000; // 16:9 deck, 13.333 in x 7.5 in
const H = 6858000;
const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3]);
const pngBase64 = Buffer.from(PNG).toString('base64');

let area;

function makeArea(width) {
  area = document.createElement('div');
  Object.defineProperty(area, 'clientWidth', { configurable: true, get: () => width });
  document.body.append(area);
  return area;
}

async function render(deckOptions, width = 978) {
  const zip = await loadDeck(deckOptions);
  await renderPptx(zip, makeArea(width));
  return area;
}

const oneSlide = (tree, extra = {}) => ({
  slides: [{ xml: slideXml(tree, extra.slide), rels: extra.rels }],
  ...extra.deck,
});
const px = (value) => Number.parseFloat(value);

beforeEach(() => {
  document.body.innerHTML = '';
  // happy-dom's XML parser records no attribute namespaces and finds no element by namespace; the
  // renderer reads the deck through a conforming XML DOM, as it does in the engines.
  vi.stubGlobal('DOMParser', XmlParser);
});
afterEach(() => {
  area?.remove();
});

describe('deck scale', () => {
  it.each([
    // [container width, expected slide width, expected height]
    ['a 978 px container gives 978 px slides', 978, 978, (978 * 9) / 16],
    ['a container wider than 1200 px caps slides at 1200 px', 1500, 1200, (1200 * 9) / 16],
    ['a narrow container scales slides down', 400, 400, 225],
  ])('%s', async (_, width, slideWidth, slideHeight) => {
    const out = await render(oneSlide(''), width);
    const slide = out.querySelector('.pg > .slide');
    expect(px(slide.style.width)).toBeCloseTo(slideWidth, 6);
    expect(px(slide.style.height)).toBeCloseTo(slideHeight, 6);
    expect(slide.getAttribute('role')).toBe('img');
    expect(slide.getAttribute('aria-label')).toBe('Slide 1 of 1');
    expect(out.querySelector('.pg > .n').textContent).toBe('1 / 1');
  });

  it('measures the container once, before the first slide', async () => {
    let reads = 0;
    const zip = await loadDeck({ slides: [{ xml: slideXml('') }, { xml: slideXml('') }] });
    const el = document.createElement('div');
    Object.defineProperty(el, 'clientWidth', { get: () => (reads++ === 0 ? 978 : 300) });
    document.body.append(el);
    await renderPptx(zip, el);
    expect([...el.querySelectorAll('.slide')].map((s) => px(s.style.width))).toEqual([978, 978]);
  });
});

describe('runs', () => {
  const S = 978 / W;
  it.each([
    ['a title run without sz is 36 pt', { ph: 'title' }, {}, 36],
    ['a title run with sz 2400 is 24 pt', { ph: 'title' }, { sz: 2400 }, 24],
    ['a body run without sz is 18 pt', {}, {}, 18],
    ['a body run with sz 1050 is 10.5 pt', {}, { sz: 1050 }, 10.5],
    ['a non-numeric sz falls back to the default', {}, { sz: 'big' }, 18],
    ['an infinite sz falls back to the default', { ph: 'ctrTitle' }, { sz: '1e999' }, 36],
  ])('%s', async (_, shape, run, points) => {
    const tree = shapeXml({
      frame: [0, 0, W, H],
      ...shape,
      paragraphs: [{ runs: [{ text: 'Hello', ...run }] }],
    });
    const span = (await render(oneSlide(tree))).querySelector('.slide span');
    expect(px(span.style.fontSize)).toBeCloseTo(points * 12700 * S, 6);
  });

  it.each([
    ['b and i of "1" give bold italic', { b: '1', i: '1' }, '700', 'italic'],
    ['"true" is not "1"', { b: 'true', i: 'true' }, '', ''],
    ['"0" gives neither', { b: '0', i: '0' }, '', ''],
  ])('%s', async (_, run, weight, style) => {
    const tree = shapeXml({ frame: [0, 0, W, H], paragraphs: [{ runs: [{ text: 'x', ...run }] }] });
    const span = (await render(oneSlide(tree))).querySelector('.slide span');
    expect(span.style.fontWeight).toBe(weight);
    expect(span.style.fontStyle).toBe(style);
  });

  it.each([
    ['an explicit colour', 'C2410C', 'c2410c'],
    ['no colour gives #222', undefined, '222222'],
    ['a colour with CSS in it is dropped', 'f00;background:url(http://x/)', '222222'],
    ['a colour of three digits is dropped', 'fff', '222222'],
  ])('%s', async (_, color, hex) => {
    const tree = shapeXml({ frame: [0, 0, W, H], paragraphs: [{ runs: [{ text: 'x', color }] }] });
    const span = (await render(oneSlide(tree))).querySelector('.slide span');
    expect(normaliseColour(span.style.color)).toBe(hex);
  });
});

// happy-dom keeps colours as written; a real engine turns them into rgb(). Both become six hex digits.
function normaliseColour(value) {
  const rgb = /^rgb\((\d+), ?(\d+), ?(\d+)\)$/.exec(value);
  if (rgb)
    return rgb
      .slice(1)
      .map((n) => Number(n).toString(16).padStart(2, '0'))
      .join('');
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (!hex) return value;
  const digits = hex[1].toLowerCase();
  return digits.length === 3 ? [...digits].map((d) => d + d).join('') : digits;
}

describe('paragraphs and boxes', () => {
  it('keeps runs in order, aligns paragraphs and drops those of spaces only', async () => {
    const tree = shapeXml({
      frame: [0, 0, W, H],
      paragraphs: [
        { algn: 'ctr', runs: [{ text: 'Hello ' }, { text: 'world' }] },
        { runs: [{ text: '   ' }, { text: ' ' }] },
        { algn: 'r', runs: [{ text: 'right' }] },
        { algn: 'just', runs: [{ text: 'justified' }] },
      ],
    });
    const ps = [...(await render(oneSlide(tree))).querySelectorAll('.slide p')];
    expect(ps.map((p) => p.textContent)).toEqual(['Hello world', 'right', 'justified']);
    expect(ps.map((p) => p.style.textAlign)).toEqual(['center', 'right', '']);
    expect(ps[0].style.margin).toMatch(/^0(px)? 0(px)? \.?0?\.25em$/);
    expect(ps[0].style.lineHeight).toBe('1.2');
  });

  it('places a framed shape at its transform and fills it from a direct solidFill', async () => {
    const tree = shapeXml({
      frame: [W / 4, H / 2, W / 2, H / 4],
      fill: '00ff00',
      paragraphs: [{ runs: [{ text: 'x' }] }],
    });
    const box = (await render(oneSlide(tree))).querySelector('.slide > div');
    expect([box.style.left, box.style.top, box.style.width, box.style.height].map(px)).toEqual([
      978 / 4,
      (978 * 9) / 16 / 2,
      978 / 2,
      (978 * 9) / 16 / 4,
    ]);
    expect(box.style.position).toBe('absolute');
    expect(box.style.overflow).toBe('hidden');
    expect(normaliseColour(box.style.background || box.style.backgroundColor)).toBe('00ff00');
  });

  it('ignores a fill that is not a direct child of the shape properties', async () => {
    const tree = `<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></a:xfrm><a:ln><a:solidFill><a:srgbClr val="ff0000"/></a:solidFill></a:ln></p:spPr></p:sp>`;
    expect((await render(oneSlide(tree))).querySelector('.slide').children).toHaveLength(0);
  });

  it('adds a box with a fill and no text, and no box for a shape with neither', async () => {
    const tree = shapeXml({ frame: [0, 0, 10, 10], fill: '123456' }) + shapeXml({ frame: [0, 0, 10, 10] });
    expect((await render(oneSlide(tree))).querySelectorAll('.slide > div')).toHaveLength(1);
  });

  it.each([
    ['title', 'title', [0.06, 0.06, 0.88, 0.2], 'center', 'center'],
    ['centred title', 'ctrTitle', [0.06, 0.06, 0.88, 0.2], 'center', 'center'],
    ['subtitle', 'subTitle', [0.06, 0.06, 0.88, 0.2], 'center', 'center'],
    ['body placeholder', 'body', [0.06, 0.3, 0.88, 0.62], 'flex-start', ''],
    ['shape without placeholder', undefined, [0.06, 0.3, 0.88, 0.62], 'flex-start', ''],
  ])('a %s without a transform gets its default box', async (_, ph, [l, t, w, h], justify, align) => {
    const tree = shapeXml({ ph, paragraphs: [{ runs: [{ text: 'Sub' }] }] });
    const box = (await render(oneSlide(tree))).querySelector('.slide > div');
    const sw = 978;
    const sh = (978 * 9) / 16;
    expect(px(box.style.left)).toBeCloseTo(sw * l, 6);
    expect(px(box.style.top)).toBeCloseTo(sh * t, 6);
    expect(px(box.style.width)).toBeCloseTo(sw * w, 6);
    expect(px(box.style.height)).toBeCloseTo(sh * h, 6);
    expect(box.style.display).toBe('flex');
    expect(box.style.flexDirection).toBe('column');
    expect(box.style.justifyContent).toBe(justify);
    expect(box.style.textAlign).toBe(align);
  });

  it('keeps only runs: fields and breaks in a paragraph are dropped', async () => {
    const tree = `<p:sp><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></a:xfrm></p:spPr><p:txBody><a:p><a:r><a:t>one</a:t></a:r><a:br/><a:fld id="{1}" type="slidenum"><a:t>7</a:t></a:fld><a:r><a:t>two</a:t></a:r></a:p></p:txBody></p:sp>`;
    expect((await render(oneSlide(tree))).querySelector('.slide p').textContent).toBe('onetwo');
  });
});

describe('pictures', () => {
  const media = { 'ppt/media/image1.png': PNG, 'ppt/media/image2.emf': PNG, 'ppt/media/Pic.SVG': PNG };

  it.each([
    ['a png', '../media/image1.png', `data:image/png;base64,${pngBase64}`],
    ['an .emf picture as image/jpeg', '../media/image2.emf', `data:image/jpeg;base64,${pngBase64}`],
    ['an upper-case .SVG extension', '../media/Pic.SVG', `data:image/svg+xml;base64,${pngBase64}`],
    ['an absolute target', '/ppt/media/image1.png', `data:image/png;base64,${pngBase64}`],
  ])('draws %s as a data URL', async (_, target, src) => {
    const tree = pictureXml({ frame: [0, 0, W / 2, H / 2] });
    const out = await render({ ...oneSlide(tree, { rels: [['rIdImg', target]] }), media });
    const img = out.querySelector('.slide > div > img');
    expect(img.getAttribute('src')).toBe(src);
    expect(img.getAttribute('alt')).toBe('');
    expect(img.style.objectFit).toBe('contain');
    expect(px(img.parentElement.style.width)).toBeCloseTo(489, 6);
  });

  it('reads the frame from the transform, not from an extension list before it', async () => {
    const tree = pictureXml({ frame: [W / 2, 0, W / 4, H / 4], extList: true });
    const out = await render({ ...oneSlide(tree, { rels: [['rIdImg', '../media/image1.png']] }), media });
    const frame = out.querySelector('.slide > div');
    expect(px(frame.style.left)).toBeCloseTo(489, 6);
    expect(px(frame.style.width)).toBeCloseTo(978 / 4, 6);
  });

  it.each([
    ['no frame', pictureXml({ frame: null }), [['rIdImg', '../media/image1.png']]],
    ['an unknown relationship', pictureXml({ embed: 'rIdNone' }), [['rIdImg', '../media/image1.png']]],
    ['no entry at the target', pictureXml(), [['rIdImg', '../media/gone.png']]],
    [
      'a frame of non-finite numbers',
      pictureXml({ frame: ['1e999', 0, 10, 10] }),
      [['rIdImg', '../media/image1.png']],
    ],
    ['a target on another origin', pictureXml(), [['rIdImg', 'https://example.com/a.png']]],
  ])('skips a picture with %s', async (_, tree, rels) => {
    const out = await render({ ...oneSlide(tree, { rels }), media });
    expect(out.querySelectorAll('.slide img')).toHaveLength(0);
    expect(out.querySelectorAll('.slide')).toHaveLength(1);
  });

  it('draws pictures before shapes, each in document order', async () => {
    const tree =
      shapeXml({ frame: [0, 0, 10, 10], paragraphs: [{ runs: [{ text: 'first shape' }] }] }) +
      pictureXml() +
      shapeXml({ frame: [0, 0, 10, 10], paragraphs: [{ runs: [{ text: 'second shape' }] }] });
    const out = await render({ ...oneSlide(tree, { rels: [['rIdImg', '../media/image1.png']] }), media });
    const kids = [...out.querySelector('.slide').children];
    expect(kids.map((k) => (k.querySelector('img') ? 'img' : k.textContent))).toEqual([
      'img',
      'first shape',
      'second shape',
    ]);
  });
});

describe('slides and the deck', () => {
  it('counts a missing slide part in the numbering', async () => {
    const out = await render({
      slides: [{ xml: slideXml('') }, { missing: true }, { xml: slideXml('') }],
    });
    expect([...out.querySelectorAll('.pg .n')].map((n) => n.textContent)).toEqual(['1 / 3', '3 / 3']);
    expect([...out.querySelectorAll('.slide')].map((s) => s.getAttribute('aria-label'))).toEqual([
      'Slide 1 of 3',
      'Slide 3 of 3',
    ]);
  });

  it('succeeds with an empty area when every listed part is missing', async () => {
    const out = await render({ slides: [{ missing: true }] });
    expect(out.children).toHaveLength(0);
  });

  it.each([['slides/slide1.xml'], ['ppt/slides/slide1.xml'], ['/ppt/slides/slide1.xml']])(
    'finds the slide part from the target %s',
    async (target) => {
      const out = await render({ slides: [{ xml: slideXml('') }], targets: [target] });
      expect(out.querySelectorAll('.slide')).toHaveLength(1);
    },
  );

  it.each([
    ['a background colour', '336699', '336699'],
    ['no background', undefined, 'ffffff'],
    ['a background with CSS in it', '000;background:url(http://x/)', 'ffffff'],
  ])('gives the slide %s', async (_, background, hex) => {
    const out = await render(oneSlide('', { slide: { background } }));
    expect(normaliseColour(out.querySelector('.slide').style.background)).toBe(hex);
  });

  it.each([
    ['a deck without slides', { slides: [] }, 'no slides found'],
    ['a presentation without a slide size', { slides: [{ xml: slideXml('') }], size: null }, /slide size/],
    [
      'a slide size that is not a number',
      { slides: [{ xml: slideXml('') }], size: ['wide', 'tall'] },
      /slide size/,
    ],
  ])('fails on %s', async (_, deck, message) => {
    await expect(render(deck)).rejects.toThrow(message);
  });

  it('fails when the presentation part is missing', async () => {
    const zip = await loadDeck({ slides: [{ xml: slideXml('') }] });
    zip.remove('ppt/presentation.xml');
    await expect(renderPptx(zip, makeArea(978))).rejects.toThrow();
  });

  it('fails on a listed slide the relationships do not know', async () => {
    const zip = await loadDeck({ slides: [{ xml: slideXml('') }] });
    zip.file('ppt/_rels/presentation.xml.rels', '<Relationships/>');
    await expect(renderPptx(zip, makeArea(978))).rejects.toThrow();
  });

  it('matches Relationship elements without a namespace', async () => {
    const zip = await loadDeck({ slides: [{ xml: slideXml('') }] });
    zip.file(
      'ppt/_rels/presentation.xml.rels',
      '<x:Relationships xmlns:x="urn:other"><x:Relationship Id="rIdS1" Target="slides/slide1.xml"/></x:Relationships>',
    );
    await renderPptx(zip, makeArea(978));
    expect(area.querySelectorAll('.slide')).toHaveLength(1);
  });
});

describe('hostile content', () => {
  it('puts markup in text as text, never as elements', async () => {
    const text =
      '&lt;img src=x onerror="window.__vlCanary=1"&gt;&lt;style&gt;body{display:none}&lt;/style&gt;';
    const tree = shapeXml({ frame: [0, 0, W, H], paragraphs: [{ runs: [{ text }] }] });
    const out = await render(oneSlide(tree));
    expect(out.querySelectorAll('img, style')).toHaveLength(0);
    expect(out.querySelector('.slide span').textContent).toBe(
      '<img src=x onerror="window.__vlCanary=1"><style>body{display:none}</style>',
    );
  });

  it('refuses positions and sizes that are not finite numbers', async () => {
    const tree = shapeXml({ frame: ['NaN', '0', 'Infinity', '10'], paragraphs: [{ runs: [{ text: 'x' }] }] });
    const box = (await render(oneSlide(tree))).querySelector('.slide > div');
    // Without a usable frame the shape falls back to its default box.
    expect(box.style.display).toBe('flex');
    expect(Number.isFinite(px(box.style.left))).toBe(true);
  });
});

describe('helpers', () => {
  it.each([
    ['slides/slide1.xml', 'ppt/slides/slide1.xml'],
    ['ppt/slides/slide1.xml', 'ppt/slides/slide1.xml'],
    ['/ppt/slides/slide1.xml', 'ppt/slides/slide1.xml'],
    ['pptx/slide1.xml', 'ppt/pptx/slide1.xml'],
  ])('slidePathFor(%s) is %s', (target, path) => expect(slidePathFor(target)).toBe(path));

  it.each([
    ['../media/image1.png', 'ppt/slides', 'ppt/media/image1.png'],
    ['image%201.png', 'ppt/media', 'ppt/media/image 1.png'],
    ['../../../../etc/passwd', 'ppt/slides', 'etc/passwd'],
    ['https://example.com/x.png', 'ppt/slides', null],
  ])('resolveTarget(%s, %s) is %s', (target, folder, path) =>
    expect(resolveTarget(target, folder)).toBe(path),
  );

  it.each([
    ['a.png', 'image/png'],
    ['a.GIF', 'image/gif'],
    ['a.svg', 'image/svg+xml'],
    ['a.emf', 'image/jpeg'],
    ['noextension', 'image/jpeg'],
  ])('mediaTypeFor(%s) is %s', (path, type) => expect(mediaTypeFor(path)).toBe(type));

  it.each([
    ['a0B1c2', '#a0B1c2'],
    ['a0b1c', null],
    ['a0b1c2d', null],
    ['red', null],
    [null, null],
    ['ffffff)', null],
  ])('safeColour(%s) is %s', (value, colour) => expect(safeColour(value)).toBe(colour));
});

describe('a reload while drawing', () => {
  it('stops adding slides once its signal aborts', async () => {
    const zip = await loadDeck({
      slides: [{ xml: slideXml('') }, { xml: slideXml('') }, { xml: slideXml('') }],
    });
    const el = makeArea(978);
    const controller = new AbortController();
    const observer = new MutationObserver(() => controller.abort());
    observer.observe(el, { childList: true });
    await renderPptx(zip, el, { signal: controller.signal });
    observer.disconnect();
    expect(el.querySelectorAll('.slide')).toHaveLength(1);
  });
});
