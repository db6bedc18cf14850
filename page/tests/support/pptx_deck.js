// Builds small pptx decks with JSZip for the slide renderer's tests and benchmarks. Each slide is given
// as the inner XML of its shape tree, so a test states exactly the markup it is about.
import JSZip from 'jszip';

export const NS = {
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  p: 'http://schemas.openxmlformats.org/presentationml/2006/main',
  r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
};

const rels = (entries) =>
  `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${entries
    .map(([id, target]) => `<Relationship Id="${id}" Type="x" Target="${target}"/>`)
    .join('')}</Relationships>`;

export function slideXml(tree, { background } = {}) {
  const bg = background
    ? `<p:bg><p:bgPr><a:solidFill><a:srgbClr val="${background}"/></a:solidFill></p:bgPr></p:bg>`
    : '';
  return `<?xml version="1.0" encoding="UTF-8"?><p:sld xmlns:a="${NS.a}" xmlns:p="${NS.p}" xmlns:r="${NS.r}"><p:cSld>${bg}<p:spTree>${tree}</p:spTree></p:cSld></p:sld>`;
}

// A text shape. `frame` is [x, y, cx, cy] in EMU or null; `ph` a placeholder type; `paragraphs` a list
// of { algn, runs: [{ text, sz, b, i, color }] }; `fill` a solidFill colour.
export function shapeXml({ frame = null, ph, paragraphs = [], fill } = {}) {
  const nv = `<p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr>${ph ? `<p:ph type="${ph}"/>` : ''}</p:nvPr></p:nvSpPr>`;
  const xfrm = frame
    ? `<a:xfrm><a:off x="${frame[0]}" y="${frame[1]}"/><a:ext cx="${frame[2]}" cy="${frame[3]}"/></a:xfrm>`
    : '';
  const fillXml = fill === undefined ? '' : `<a:solidFill><a:srgbClr val="${fill}"/></a:solidFill>`;
  const body = paragraphs
    .map(({ algn, runs = [] }) => {
      const pPr = algn ? `<a:pPr algn="${algn}"/>` : '';
      const runXml = runs
        .map(({ text, sz, b, i, color }) => {
          const attrs = [
            sz !== undefined && `sz="${sz}"`,
            b !== undefined && `b="${b}"`,
            i !== undefined && `i="${i}"`,
          ]
            .filter(Boolean)
            .join(' ');
          const colour = color === undefined ? '' : `<a:solidFill><a:srgbClr val="${color}"/></a:solidFill>`;
          return `<a:r><a:rPr lang="en-US" ${attrs}>${colour}</a:rPr><a:t>${text}</a:t></a:r>`;
        })
        .join('');
      return `<a:p>${pPr}${runXml}</a:p>`;
    })
    .join('');
  return `<p:sp>${nv}<p:spPr>${xfrm}${fillXml}</p:spPr><p:txBody><a:bodyPr/>${body}</p:txBody></p:sp>`;
}

// A picture. `extList` puts an extension list (with its own a:ext) before the transform.
export function pictureXml({ frame = [0, 0, 914400, 914400], embed = 'rIdImg', extList = false } = {}) {
  const ext = extList
    ? '<a:extLst><a:ext uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId xmlns:a16="http://schemas.microsoft.com/office/drawing/2014/main" id="{1}"/></a:ext></a:extLst>'
    : '';
  const xfrm = frame
    ? `<a:xfrm><a:off x="${frame[0]}" y="${frame[1]}"/><a:ext cx="${frame[2]}" cy="${frame[3]}"/></a:xfrm>`
    : '';
  return `<p:pic><p:nvPicPr><p:cNvPr id="3" name="pic">${ext}</p:cNvPr><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="${embed}"/></p:blipFill><p:spPr>${xfrm}</p:spPr></p:pic>`;
}

// Builds a deck. `slides` is a list of { xml, rels: [[id, target]], missing } (missing: listed but no
// part); `media` maps archive paths to bytes; `size` is [cx, cy]; `targets` overrides slide targets.
export async function buildDeck({ slides = [], media = {}, size = [12192000, 6858000], targets } = {}) {
  const zip = new JSZip();
  const ids = slides.map((_, i) => `<p:sldId id="${256 + i}" r:id="rIdS${i + 1}"/>`).join('');
  const sldSz = size ? `<p:sldSz cx="${size[0]}" cy="${size[1]}"/>` : '';
  zip.file(
    'ppt/presentation.xml',
    `<?xml version="1.0" encoding="UTF-8"?><p:presentation xmlns:a="${NS.a}" xmlns:p="${NS.p}" xmlns:r="${NS.r}"><p:sldIdLst>${ids}</p:sldIdLst>${sldSz}</p:presentation>`,
  );
  zip.file(
    'ppt/_rels/presentation.xml.rels',
    rels(slides.map((_, i) => [`rIdS${i + 1}`, targets?.[i] ?? `slides/slide${i + 1}.xml`])),
  );
  slides.forEach((slide, i) => {
    if (slide.missing) return;
    zip.file(`ppt/slides/slide${i + 1}.xml`, slide.xml);
    if (slide.rels) zip.file(`ppt/slides/_rels/slide${i + 1}.xml.rels`, rels(slide.rels));
  });
  for (const [path, bytes] of Object.entries(media)) zip.file(path, bytes);
  return zip;
}

// Loads a deck the way the viewer does (bytes through loadAsync), so entries behave as read from a file.
export async function loadDeck(options) {
  const zip = await buildDeck(options);
  return JSZip.loadAsync(await zip.generateAsync({ type: 'uint8array' }));
}
