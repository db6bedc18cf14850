// Hostile Office documents for the containment tests, built here with JSZip and SheetJS. Each carries
// markup, script addresses and styles aimed at the desktop, and canary addresses on devsuite that must
// never be requested. `text` is what the viewer must still show.
import JSZip from 'jszip';
import * as XLSX from 'xlsx';
import { siteOrigin } from '../support/auth.js';
import { shapeXml, slideXml, loadDeck } from '../../page/tests/support/pptx_deck.js';

export const canaryUrl = (name) => `${siteOrigin}/__canary/${name}`;
const partnerCanary = (name) => `http://127.0.0.3:8787/__canary/${name}`;
const escapeXml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// ---- Word ----------------------------------------------------------------------------------------

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const ML = 'application/vnd.openxmlformats-officedocument.wordprocessingml';

// A Word package's frame: its content types (`defaults` adds [extension, type] pairs, `overrides`
// [part, type] pairs beside the document's own), the package's link to the document, and the
// document's relationships, `links`, as [id, kind, target, external].
function wordPackage({ defaults = [], overrides = [], links = [] }) {
  const zip = new JSZip();
  const declared = [
    ...defaults.map(([extension, type]) => `<Default Extension="${extension}" ContentType="${type}"/>`),
    `<Override PartName="/word/document.xml" ContentType="${ML}.document.main+xml"/>`,
    ...overrides.map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`),
  ];
  zip.file(
    '[Content_Types].xml',
    `<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>${declared.join('')}</Types>`,
  );
  zip.file(
    '_rels/.rels',
    `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${R}/officeDocument" Target="word/document.xml"/></Relationships>`,
  );
  const relationships = links.map(
    ([id, kind, target, external]) =>
      `<Relationship Id="${id}" Type="${R}/${kind}" Target="${target}"${external ? ' TargetMode="External"' : ''}/>`,
  );
  zip.file(
    'word/_rels/document.xml.rels',
    `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n${relationships.join('\n')}\n</Relationships>`,
  );
  return zip;
}

export async function hostileDocx() {
  const zip = wordPackage({
    defaults: [['html', 'text/html']],
    overrides: [['/word/styles.xml', `${ML}.styles+xml`]],
    links: [
      ['rIdStyles', 'styles', 'styles.xml'],
      ['rIdAlt', 'aFChunk', 'alt.html'],
      ['rIdJs', 'hyperlink', "javascript:parent.__vlCanary='word-link'", true],
      ['rIdWeb', 'hyperlink', 'https://example.com/report', true],
    ],
  });
  zip.file(
    'word/alt.html',
    `<html><body><script>parent.__vlCanary='altchunk';</script><img src="${canaryUrl('word-altchunk')}"><p>alt chunk text</p></body></html>`,
  );
  // Style values that close their rule, hide the desktop's parts and load a remote picture and font,
  // were they written into the style text as they stand.
  const breakout = `000000;} #root, main, .desk, .win, .viewer { display:none !important } body { background:url(${canaryUrl('word-style-bg')}) !important } @import url(${canaryUrl('word-style-import')}); @font-face { font-family:x; src:url(${partnerCanary('word-font')}) } .x{color:#000`;
  zip.file(
    'word/styles.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:style w:type="paragraph" w:styleId="Evil"><w:name w:val="Evil"/><w:rPr><w:color w:val="${escapeXml(breakout)}"/><w:rFonts w:ascii="${escapeXml(`x'; } .vw-c, .desk, #wins { visibility:hidden } .y { font-family:'y`)}"/></w:rPr></w:style></w:styles>`,
  );
  const handlerText = `<img src=x onerror="parent.__vlCanary='word-text'"><script>parent.__vlCanary='word-script'</script>`;
  zip.file(
    'word/document.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}" xmlns:r="${R}"><w:body>
<w:p><w:pPr><w:pStyle w:val="Evil"/></w:pPr><w:r><w:t>Quarterly containment report</w:t></w:r></w:p>
<w:p><w:r><w:t xml:space="preserve">${escapeXml(handlerText)}</w:t></w:r></w:p>
<w:altChunk r:id="rIdAlt"/>
<w:p><w:hyperlink r:id="rIdJs"><w:r><w:t>Script link</w:t></w:r></w:hyperlink></w:p>
<w:p><w:hyperlink r:id="rIdWeb"><w:r><w:t>Web link</w:t></w:r></w:hyperlink></w:p>
<w:p><w:hyperlink w:anchor="end"><w:r><w:t>To the end</w:t></w:r></w:hyperlink></w:p>
<w:p><w:bookmarkStart w:id="0" w:name="end"/><w:r><w:t>The end</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>
</w:body></w:document>`,
  );
  return zip.generateAsync({ type: 'uint8array' });
}

export const docxText = ['Quarterly containment report', 'onerror', 'Script link', 'Web link', 'The end'];

// A Word document whose own style values try to end the rules they stand in: a paragraph style's font
// name (a quote of each kind, a line break, then rules that hide the page), the theme's font, a
// numbering level's text and a style's id; beside them a legitimate font name that holds a quote. The
// line breaks are character references, which XML keeps inside an attribute value.
export const hostileFontName = `x'"&#10;}html{display:none}body{display:none}`;
export const quotedFontName = "O'Brien Sans";
export const styledDocxTexts = {
  hostile: 'Text in a hostile font',
  quoted: 'Text in a quoted font',
  theme: 'Text in the theme font',
  numbered: 'A numbered line',
  id: 'Text of a style with a hostile id',
};

export async function styledDocx() {
  const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
  const zip = wordPackage({
    overrides: [
      ['/word/styles.xml', `${ML}.styles+xml`],
      ['/word/numbering.xml', `${ML}.numbering+xml`],
      ['/word/theme/theme1.xml', 'application/vnd.openxmlformats-officedocument.theme+xml'],
    ],
    links: [
      ['rIdStyles', 'styles', 'styles.xml'],
      ['rIdNumbering', 'numbering', 'numbering.xml'],
      ['rIdTheme', 'theme', 'theme/theme1.xml'],
    ],
  });
  const hostileId = escapeXml('Odd{}html{display:none}p');
  zip.file(
    'word/styles.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}">
<w:style w:type="paragraph" w:styleId="Hostile"><w:name w:val="Hostile"/><w:rPr><w:rFonts w:ascii="${hostileFontName.replace(/"/g, '&quot;')}"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Quoted"><w:name w:val="Quoted"/><w:rPr><w:rFonts w:ascii="${escapeXml(quotedFontName)}"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="${hostileId}"><w:name w:val="Odd"/><w:rPr><w:b/></w:rPr></w:style>
</w:styles>`,
  );
  zip.file(
    'word/theme/theme1.xml',
    `<?xml version="1.0" encoding="UTF-8"?><a:theme xmlns:a="${A}" name="Hostile"><a:themeElements><a:clrScheme name="c"><a:accent1><a:srgbClr val="000}html{display:none}"/></a:accent1></a:clrScheme><a:fontScheme name="f"><a:majorFont><a:latin typeface="${hostileFontName.replace(/"/g, '&quot;')}"/></a:majorFont><a:minorFont><a:latin typeface="${hostileFontName.replace(/"/g, '&quot;')}"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>`,
  );
  zip.file(
    'word/numbering.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:numbering xmlns:w="${W}"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="${escapeXml('%1."}html{display:none}body{display:none}"')}"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>`,
  );
  const paragraph = (props, text, runProps = '') =>
    `<w:p><w:pPr>${props}</w:pPr><w:r>${runProps}<w:t>${escapeXml(text)}</w:t></w:r></w:p>`;
  zip.file(
    'word/document.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}" xmlns:r="${R}"><w:body>
${paragraph('<w:pStyle w:val="Hostile"/>', styledDocxTexts.hostile)}
${paragraph('<w:pStyle w:val="Quoted"/>', styledDocxTexts.quoted)}
${paragraph('', styledDocxTexts.theme, '<w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/></w:rPr>')}
${paragraph('<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>', styledDocxTexts.numbered)}
${paragraph(`<w:pStyle w:val="${hostileId}"/>`, styledDocxTexts.id)}
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>
</w:body></w:document>`,
  );
  return zip.generateAsync({ type: 'uint8array' });
}

// ---- Workbooks ------------------------------------------------------------------------------------

export function hostileXlsx() {
  const book = XLSX.utils.book_new();
  const sheet = XLSX.utils.aoa_to_sheet([
    ['Budget line', 'Amount'],
    [`<img src=x onerror="window.__vlCanary='xlsx-cell'">`, 1],
    [`<style>body{display:none}</style><script>window.__vlCanary='xlsx-script'</script>`, 2],
    ['Script link', 3],
    ['Web link', 4],
    [`<a href="javascript:window.__vlCanary='xlsx-a'">inline link</a>`, 5],
  ]);
  sheet.A4.l = { Target: "javascript:window.__vlCanary='xlsx-link'" };
  sheet.A5.l = { Target: 'https://example.com/sheet' };
  XLSX.utils.book_append_sheet(book, sheet, 'Budget');
  XLSX.utils.book_append_sheet(
    book,
    XLSX.utils.aoa_to_sheet([['second sheet']]),
    '<svg onload=__vlCanary=1>',
  );
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }));
}

export const xlsxText = ['Budget line', 'onerror', 'Script link', 'Web link', 'inline link'];

// A workbook whose sheet names are "__proto__" and "constructor": read naively they replace the
// prototype of the sheets object or shadow its methods.
export async function pollutingXlsx() {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['polluting sheet', 'x']]), 'Protoname');
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['constructor sheet']]), 'Ctorname');
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['plain sheet text']]), 'Plain');
  const zip = await JSZip.loadAsync(XLSX.write(book, { type: 'array', bookType: 'xlsx' }));
  const workbook = await zip.file('xl/workbook.xml').async('text');
  zip.file(
    'xl/workbook.xml',
    workbook.replace('"Protoname"', '"__proto__"').replace('"Ctorname"', '"constructor"'),
  );
  return zip.generateAsync({ type: 'uint8array' });
}

// ---- Slide decks -----------------------------------------------------------------------------------

export async function hostilePptx() {
  const text = `<img src=x onerror="window.__vlCanary='pptx'"><style>body{display:none}</style>`;
  const tree =
    shapeXml({
      frame: [0, 0, 12192000, 3000000],
      ph: 'title',
      fill: `fff;background:url(${canaryUrl('pptx-fill')})`,
      paragraphs: [
        { runs: [{ text: 'Deck containment', color: `000;background-image:url(${canaryUrl('pptx-run')})` }] },
      ],
    }) + shapeXml({ paragraphs: [{ runs: [{ text: escapeXml(text), sz: '1e999' }] }] });
  const zip = await loadDeck({
    slides: [{ xml: slideXml(tree, { background: `fff;background:url(${canaryUrl('pptx-bg')})` }) }],
  });
  return zip.generateAsync({ type: 'uint8array' });
}

export const pptxText = ['Deck containment', 'onerror'];
