// Which viewers and which suite apps a file is offered, and the viewer windows' sizes. Pure tables over
// the file kind and the extension; nothing here touches the document or the network.
import { classifyNode, fileExtension } from '../filekinds.js';

export const viewerNames = Object.freeze({
  preview: 'Preview',
  media: 'Media Player',
  pdf: 'PDF Viewer',
  document: 'Document Viewer',
  text: 'Text Viewer',
  zip: 'Archive Viewer',
  info: 'File Info',
});

// Tried in order; the first row whose kind matches and whose extension list (when it has one) holds
// the file's extension decides. A file no row takes gets File Info alone.
const offerRules = [
  { kinds: ['image'], viewers: ['preview', 'info'] },
  { kinds: ['video', 'audio'], viewers: ['media', 'info'] },
  { kinds: ['pdf'], viewers: ['pdf', 'info'] },
  { kinds: ['doc'], exts: ['docx'], viewers: ['document', 'info'] },
  { kinds: ['sheet'], exts: ['csv'], viewers: ['document', 'text', 'info'] },
  { kinds: ['sheet'], exts: ['xlsx', 'xls', 'ods'], viewers: ['document', 'info'] },
  { kinds: ['slides'], exts: ['pptx'], viewers: ['document', 'info'] },
  { kinds: ['text'], viewers: ['text', 'info'] },
  { kinds: ['archive'], exts: ['zip'], viewers: ['zip', 'info'] },
];

export function viewersFor(node) {
  const kind = classifyNode(node);
  const ext = fileExtension(node?.name);
  const rule = offerRules.find((r) => r.kinds.includes(kind) && (!r.exts || r.exts.includes(ext)));
  return rule ? [...rule.viewers] : ['info'];
}

// Catalogue ids by file kind, in the order the Open With menu lists them.
const suiteApps = {
  doc: ['doc-editor'],
  sheet: ['sheet-editor'],
  slides: ['slide-editor'],
  pdf: ['pdf-tools', 'e-sign'],
  image: ['image-editor', 'designer'],
  video: ['video-editor'],
  audio: ['audio-editor'],
};

// Every id a kind may use; whether the loaded catalogue holds it is the caller's question.
export function suiteAppsFor(node) {
  const kind = classifyNode(node);
  return Object.hasOwn(suiteApps, kind) ? [...suiteApps[kind]] : [];
}

export function isViewerKind(kind) {
  return typeof kind === 'string' && Object.hasOwn(viewerNames, kind);
}

// Pictures and films get a narrower window; everything else has pages or tables that want width.
export function viewerWindowSize(kind) {
  return { w: kind === 'media' || kind === 'preview' ? 900 : 980, h: 640 };
}

// Window ids hold the node id as it stands; the window manager cleans it for element ids.
export function viewerWindowId(kind, node) {
  return `view-${kind}-${node.id}`;
}
