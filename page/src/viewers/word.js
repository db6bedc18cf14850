// The Word document viewer: docx-preview draws the document inside a frame of its own.
//
// docx-preview copies document content into what it builds without escaping it: alternative chunks
// become frames that run their own markup, hyperlink targets are used as written, style values go into
// <style> elements, and images and fonts become object URLs that are never released. Documents come
// from anyone who shares a file, so the library builds into a frame that runs no script (a sandbox
// without "allow-scripts") and whose content security policy forbids every network request. The
// document's styles stay inside the frame, alternative chunks are not drawn, images and fonts are data
// URLs, and each element the library makes passes through the factory below, which keeps only web,
// mail and in-document link targets and drops anything that could run or load. The style text the
// library writes is made by the engine's own CSS parser (word_styles.js), so that no value of a
// document can break out of its rule and hide the document's own text.
import { routeLinks, linkKind } from './document_links.js';
import { guardStyleText } from './word_styles.js';

export const framePolicy =
  "default-src 'none'; img-src data: blob:; font-src data: blob:; style-src 'unsafe-inline'";

// The frame's own look: the document fills the frame, and the library's wrapper is coloured as the
// other viewers' backgrounds are. The wrapper rule is more specific than the library's own.
const frameStyle = `html,body{margin:0;min-height:100%}
body{font-family:Inter,system-ui,sans-serif}
body .docx-wrapper{background:#5a524e;padding:16px}`;

const renderOptions = {
  inWrapper: true,
  ignoreLastRenderedPageBreak: true,
  renderAltChunks: false,
  useBase64URL: true,
};

// Elements the library never needs and that could run, load or submit something.
const refusedTags = new Set([
  'script',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'link',
  'meta',
  'base',
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'audio',
  'video',
  'source',
  'track',
  'portal',
  'foreignobject',
  'use',
  'animate',
  'set',
]);

function safeSource(value) {
  return typeof value === 'string' && /^(data|blob):/i.test(value.trim());
}

function setProperty(el, key, value) {
  const name = key.toLowerCase();
  if (name.startsWith('on') || name === 'srcdoc' || name === 'innerhtml' || name === 'outerhtml') return;
  if (name === 'href') {
    // Links keep web, mail and in-document targets; other elements with an address (SVG pictures)
    // keep only data and object URLs.
    const keep = el.localName === 'a' ? linkKind(String(value)) !== null : safeSource(value);
    if (keep) el.setAttribute('href', String(value).trim());
    return;
  }
  if (name === 'src' || name === 'srcset' || name === 'action' || name === 'formaction') {
    if (name === 'src' && safeSource(value)) el.setAttribute('src', value);
    return;
  }
  try {
    el[key] = value;
  } catch {
    // Read-only properties of SVG elements: the library sets what it can, as it does by default.
  }
}

// An element factory with the library's calling convention ({ ns, tagName, className, style, children,
// ...props }), making every node in the frame's own document so the frame's policy applies to it.
// The library calls the factory as a method of its renderer, and that is where the renderer's style
// text is guarded, before it writes its first rule; the factory's own calls below pass no renderer.
export function frameFactory(doc) {
  function h(elem) {
    guardStyleText(this);
    if (typeof elem === 'string') return doc.createTextNode(elem);
    if (elem && typeof elem.nodeType === 'number') return elem;
    const { ns, tagName, className, style, children, ...props } = elem;
    if (tagName === '#fragment') {
      const fragment = doc.createDocumentFragment();
      for (const child of children ?? []) fragment.append(h(child));
      return fragment;
    }
    if (tagName === '#comment') return doc.createComment(children ? String(children[0]) : '');
    if (refusedTags.has(String(tagName).toLowerCase())) return doc.createComment('');
    const el = ns ? doc.createElementNS(ns, tagName) : doc.createElement(tagName);
    if (className) el.setAttribute('class', className);
    if (typeof style === 'string') el.setAttribute('style', style);
    else if (style) Object.assign(el.style, style);
    for (const [key, value] of Object.entries(props)) {
      if (value !== undefined) setProperty(el, key, value);
    }
    for (const child of children ?? []) {
      if (child !== null && child !== undefined) el.append(h(child));
    }
    return el;
  }
  return h;
}

function frameSource() {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${framePolicy}"><style>${frameStyle}</style></head><body></body></html>`;
}

// A sandboxed frame ready for content: the policy is in force once its document has loaded.
async function openFrame(area, title) {
  const frame = document.createElement('iframe');
  frame.className = 'vw-frame';
  frame.setAttribute('sandbox', 'allow-same-origin');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.title = title;
  Object.assign(frame.style, { display: 'block', width: '100%', height: '100%', border: '0' });
  const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  frame.srcdoc = frameSource();
  area.replaceChildren(frame);
  await loaded;
  return frame;
}

async function documentBytes(content) {
  if (content instanceof ArrayBuffer || ArrayBuffer.isView(content)) return content;
  return content.arrayBuffer();
}

// Shows a docx file (a Blob or bytes) in `area`. `name` titles the frame. Once `signal` aborts (the
// viewer was reloaded or closed) nothing more is written to the area and links stop working. Rejects
// with the library's error when it cannot read the file.
export async function renderWord(content, area, { name = 'Document', signal } = {}) {
  const docx = await import('docx-preview');
  const bytes = await documentBytes(content);
  if (signal?.aborted) return null;
  area.replaceChildren();
  const frame = await openFrame(area, name);
  const doc = frame.contentDocument;
  if (signal?.aborted) return null;
  if (!doc) throw new Error('the document frame did not open');
  await docx.renderAsync(bytes, doc.body, null, { ...renderOptions, h: frameFactory(doc) });
  routeLinks(doc, { signal });
  return frame;
}

// The Document Viewer's entry for docx files: the load context gives the content, the area and the
// signal that ends this load.
export async function showWord(ctx) {
  await renderWord(ctx.blob, ctx.area, { name: ctx.node.name, signal: ctx.signal });
}
