// The slide renderer: draws the slides of a pptx deck (an Office Open XML presentation loaded with JSZip)
// as scaled boxes holding the slides' pictures and the text of their shapes. It is a page chunk of its
// own, loaded the first time a deck is opened, and its style sheet travels with it.
//
// Decks come from anyone who shares a file, so nothing read from the XML ever becomes markup: text goes
// in through textContent, styles through the CSSOM, colours only when they are six hex digits and
// numbers only when they are finite.
import '../styles/slides.css';

const NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const NS_P = 'http://schemas.openxmlformats.org/presentationml/2006/main';
const NS_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const EMU_PER_POINT = 12700;
const MAX_SLIDE_WIDTH = 1200;
const mediaTypes = { png: 'image/png', gif: 'image/gif', svg: 'image/svg+xml' };

// ---- Reading the package ----------------------------------------------------------------------------

async function readPart(zip, path) {
  const entry = zip.file(path);
  if (!entry) return null;
  return new DOMParser().parseFromString(await entry.async('text'), 'application/xml');
}

// Relationship parts are matched by the element's name alone: writers differ in how they qualify it.
function relationshipMap(doc) {
  const map = new Map();
  if (!doc) return map;
  for (const rel of all(doc, '*', 'Relationship')) {
    map.set(rel.getAttribute('Id'), rel.getAttribute('Target'));
  }
  return map;
}

// Only the core XML DOM is used (no `children`, no iteration protocol on node lists), which every
// engine's XML parser provides.
function all(node, ns, name) {
  return Array.from(node.getElementsByTagNameNS(ns, name));
}

function first(node, ns, name) {
  return node ? node.getElementsByTagNameNS(ns, name).item(0) : null;
}

function directChild(node, ns, name) {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === 1 && child.localName === name && (ns === null || child.namespaceURI === ns)) {
      return child;
    }
  }
  return null;
}

// ---- Values from the XML ----------------------------------------------------------------------------

export function safeColour(value) {
  return typeof value === 'string' && /^[0-9a-f]{6}$/i.test(value) ? `#${value}` : null;
}

function colourIn(node) {
  return safeColour(first(node, NS_A, 'srgbClr')?.getAttribute('val'));
}

function finiteAttr(node, name) {
  const text = node?.getAttribute(name);
  if (text === null || text === undefined || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

// ---- Paths --------------------------------------------------------------------------------------------

export function slidePathFor(target) {
  return `ppt/${String(target).replace(/^\/?ppt\//, '')}`;
}

function folderOf(path) {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

// Resolves a relationship target against a part's folder as a relative URI reference, so
// "../media/image1.png" from "ppt/slides" gives "ppt/media/image1.png".
export function resolveTarget(target, folder) {
  try {
    const url = new URL(target, `https://deck.invalid/${folder ? `${folder}/` : ''}`);
    if (url.origin !== 'https://deck.invalid') return null;
    return decodeURIComponent(url.pathname.slice(1));
  } catch {
    return null;
  }
}

export function mediaTypeFor(path) {
  const dot = path.lastIndexOf('.');
  const extension = dot < 0 ? '' : path.slice(dot + 1).toLowerCase();
  return mediaTypes[extension] ?? 'image/jpeg';
}

// ---- Geometry -----------------------------------------------------------------------------------------

// The frame of a picture or shape comes from the direct a:off and a:ext children of its first
// a:xfrm; the a:ext elements of extension lists elsewhere in the element never count.
function frameOf(element) {
  const xfrm = first(element, NS_A, 'xfrm');
  if (!xfrm) return null;
  const off = directChild(xfrm, NS_A, 'off');
  const ext = directChild(xfrm, NS_A, 'ext');
  if (!off || !ext) return null;
  const box = {
    x: finiteAttr(off, 'x'),
    y: finiteAttr(off, 'y'),
    cx: finiteAttr(ext, 'cx'),
    cy: finiteAttr(ext, 'cy'),
  };
  return Object.values(box).every((v) => v !== null) ? box : null;
}

function placeBox(el, left, top, width, height) {
  Object.assign(el.style, {
    position: 'absolute',
    left: `${left}px`,
    top: `${top}px`,
    width: `${width}px`,
    height: `${height}px`,
    overflow: 'hidden',
  });
}

function frameElement(frame, scale) {
  const el = document.createElement('div');
  placeBox(el, frame.x * scale, frame.y * scale, frame.cx * scale, frame.cy * scale);
  return el;
}

// Placeholders that inherit their place from the layout get a box of their own: a band near the top
// for titles, the body area below it for everything else.
function defaultBox(deck, title) {
  const el = document.createElement('div');
  const w = deck.width * deck.scale;
  const h = deck.height * deck.scale;
  placeBox(el, w * 0.06, h * (title ? 0.06 : 0.3), w * 0.88, h * (title ? 0.2 : 0.62));
  Object.assign(el.style, {
    display: 'flex',
    flexDirection: 'column',
    justifyContent: title ? 'center' : 'flex-start',
  });
  if (title) el.style.textAlign = 'center';
  return el;
}

// ---- Pictures -----------------------------------------------------------------------------------------

async function pictureElement(pic, slide, deck) {
  const frame = frameOf(pic);
  const blip = first(pic, NS_A, 'blip');
  if (!frame || !blip) return null;
  const target = slide.rels.get(blip.getAttributeNS(NS_R, 'embed'));
  if (target === undefined || target === null) return null;
  const path = resolveTarget(target, slide.folder);
  const entry = path === null ? null : deck.zip.file(path);
  if (!entry) return null;
  const img = document.createElement('img');
  img.alt = '';
  img.src = `data:${mediaTypeFor(path)};base64,${await entry.async('base64')}`;
  Object.assign(img.style, { width: '100%', height: '100%', objectFit: 'contain' });
  const box = frameElement(frame, deck.scale);
  box.append(img);
  return box;
}

// ---- Shapes -------------------------------------------------------------------------------------------

function isTitle(shape) {
  const type = first(shape, NS_P, 'ph')?.getAttribute('type');
  return typeof type === 'string' && type.toLowerCase().includes('title');
}

function runElement(run, title, scale) {
  const props = first(run, NS_A, 'rPr');
  const span = document.createElement('span');
  span.textContent = first(run, NS_A, 't')?.textContent ?? '';
  const size = finiteAttr(props, 'sz');
  const points = size === null ? (title ? 36 : 18) : size / 100;
  span.style.fontSize = `${points * EMU_PER_POINT * scale}px`;
  if (props?.getAttribute('b') === '1') span.style.fontWeight = '700';
  if (props?.getAttribute('i') === '1') span.style.fontStyle = 'italic';
  span.style.color = colourIn(props) ?? '#222';
  return span;
}

const alignments = { ctr: 'center', r: 'right' };

function paragraphElement(paragraph, title, scale) {
  const el = document.createElement('p');
  Object.assign(el.style, { margin: '0 0 .25em', lineHeight: '1.2' });
  const align = alignments[first(paragraph, NS_A, 'pPr')?.getAttribute('algn')];
  if (align) el.style.textAlign = align;
  for (const run of all(paragraph, NS_A, 'r')) el.append(runElement(run, title, scale));
  return el.textContent.trim() === '' ? null : el;
}

function shapeElement(shape, deck) {
  const title = isTitle(shape);
  const frame = frameOf(shape);
  const box = frame ? frameElement(frame, deck.scale) : defaultBox(deck, title);
  const spPr = first(shape, NS_P, 'spPr');
  const fill = spPr ? directChild(spPr, null, 'solidFill') : null;
  const background = fill ? colourIn(fill) : null;
  if (background) box.style.background = background;
  let paragraphs = 0;
  for (const paragraph of all(shape, NS_A, 'p')) {
    const el = paragraphElement(paragraph, title, deck.scale);
    if (el) {
      box.append(el);
      paragraphs += 1;
    }
  }
  return paragraphs > 0 || background ? box : null;
}

// ---- Slides and the deck ------------------------------------------------------------------------------

async function slideElement(doc, slide, deck) {
  const el = document.createElement('div');
  el.className = 'slide';
  el.setAttribute('role', 'img');
  el.setAttribute('aria-label', `Slide ${slide.n} of ${deck.total}`);
  el.style.width = `${deck.width * deck.scale}px`;
  el.style.height = `${deck.height * deck.scale}px`;
  el.style.background = colourIn(first(doc, NS_P, 'bg')) ?? '#fff';
  // Each picture's bytes are read before the next, so a deck's memory grows one picture at a time.
  for (const pic of all(doc, NS_P, 'pic')) {
    const box = await pictureElement(pic, slide, deck);
    if (box) el.append(box);
  }
  for (const shape of all(doc, NS_P, 'sp')) {
    const box = shapeElement(shape, deck);
    if (box) el.append(box);
  }
  return el;
}

function pageElement(slide, n, total) {
  const page = document.createElement('div');
  page.className = 'pg';
  const number = document.createElement('div');
  number.className = 'n';
  number.textContent = `${n} / ${total}`;
  page.append(slide, number);
  return page;
}

async function readDeck(zip, area) {
  const presentation = await readPart(zip, 'ppt/presentation.xml');
  if (!presentation) throw new Error('ppt/presentation.xml is missing');
  const rels = await readPart(zip, 'ppt/_rels/presentation.xml.rels');
  if (!rels) throw new Error('ppt/_rels/presentation.xml.rels is missing');
  const size = first(presentation, NS_P, 'sldSz');
  if (!size) throw new Error('the presentation has no slide size');
  const width = finiteAttr(size, 'cx');
  const height = finiteAttr(size, 'cy');
  if (!(width > 0) || !(height > 0)) throw new Error('the slide size is not a positive number');
  const ids = all(presentation, NS_P, 'sldId').map((el) => el.getAttributeNS(NS_R, 'id'));
  return {
    zip,
    width,
    height,
    ids,
    total: ids.length,
    targets: relationshipMap(rels),
    scale: Math.min(area.clientWidth, MAX_SLIDE_WIDTH) / width,
  };
}

// Fills `area` (which must be in the document, so that its width can be measured) with one page per
// listed slide whose part exists. Slides are drawn one after another, so the area fills from the top.
// Drawing stops, without a failure, once `signal` aborts (the viewer was reloaded or closed).
export async function renderPptx(zip, area, { signal } = {}) {
  const deck = await readDeck(zip, area);
  for (const [index, id] of deck.ids.entries()) {
    if (signal?.aborted) return;
    const target = deck.targets.get(id);
    if (target === undefined || target === null) throw new Error(`slide ${id} has no relationship`);
    const path = slidePathFor(target);
    const doc = await readPart(zip, path);
    if (!doc) continue;
    const folder = folderOf(path);
    const name = path.slice(folder.length + 1);
    const slide = {
      n: index + 1,
      folder,
      rels: relationshipMap(await readPart(zip, `${folder}/_rels/${name}.rels`)),
    };
    const page = pageElement(await slideElement(doc, slide, deck), slide.n, deck.total);
    if (signal?.aborted) return;
    area.append(page);
  }
  if (deck.total === 0) throw new Error('no slides found');
}
