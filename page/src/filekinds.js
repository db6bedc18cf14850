// File kinds, desktop stacks and byte counts for people. Pure functions and tables shared by the Finder,
// the viewers and the desktop; nothing here touches the document or the network.

// The text after the last "." of a name, lower-cased. A name without a dot is its own extension (so a
// file called "zip" counts as an archive); a name ending in a dot has the empty extension.
export function fileExtension(name) {
  const text = String(name ?? '');
  return text.slice(text.lastIndexOf('.') + 1).toLowerCase();
}

// Tried in this order; the first row whose media type test or extension list holds decides. Media type
// tests compare the text exactly, letter case included, so only the extension is lower-cased.
const kindRules = [
  {
    kind: 'image',
    mime: (m) => m.startsWith('image/'),
    exts: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'heic', 'svg', 'avif'],
  },
  { kind: 'video', mime: (m) => m.startsWith('video/'), exts: ['mp4', 'mov', 'webm', 'm4v', 'mkv'] },
  { kind: 'audio', mime: (m) => m.startsWith('audio/'), exts: ['mp3', 'wav', 'm4a', 'ogg', 'flac', 'aac'] },
  { kind: 'pdf', mime: (m) => m === 'application/pdf', exts: ['pdf'] },
  { kind: 'doc', mime: () => false, exts: ['doc', 'docx', 'odt', 'rtf', 'pages'] },
  { kind: 'sheet', mime: () => false, exts: ['xls', 'xlsx', 'ods', 'csv', 'numbers'] },
  { kind: 'slides', mime: () => false, exts: ['ppt', 'pptx', 'odp', 'key'] },
  {
    kind: 'text',
    mime: (m) => m.startsWith('text/'),
    exts: ['txt', 'md', 'json', 'js', 'ts', 'html', 'css', 'xml', 'yml', 'yaml', 'log'],
  },
  { kind: 'archive', mime: () => false, exts: ['zip', 'tar', 'gz', '7z', 'rar', 'tgz'] },
];

export const fileKinds = [
  'folder',
  'image',
  'video',
  'audio',
  'pdf',
  'doc',
  'sheet',
  'slides',
  'text',
  'archive',
  'other',
];

export function classifyNode(node) {
  if (node?.kind === 'folder') return 'folder';
  const mime = typeof node?.mime === 'string' ? node.mime : '';
  const ext = fileExtension(node?.name);
  const rule = kindRules.find((r) => r.mime(mime) || r.exts.includes(ext));
  return rule ? rule.kind : 'other';
}

// The order of this list is the order of display everywhere.
export const stacks = [
  { id: 'documents', name: 'Documents', kinds: ['pdf', 'doc', 'sheet', 'slides', 'text'] },
  { id: 'pictures', name: 'Pictures', kinds: ['image'] },
  { id: 'movies', name: 'Movies', kinds: ['video'] },
  { id: 'music', name: 'Music', kinds: ['audio'] },
  { id: 'archives', name: 'Archives', kinds: ['archive'] },
  { id: 'other', name: 'Other', kinds: ['other'] },
];

// Any kind no stack lists (only "folder") falls into "other".
export function stackOf(kind) {
  const stack = stacks.find((s) => s.kinds.includes(kind));
  return stack ? stack.id : 'other';
}

// File kinds only: a folder always draws the folder picture.
export const kindColors = {
  image: '#2fb37a',
  video: '#e8513a',
  audio: '#c06cff',
  pdf: '#e5484d',
  doc: '#3f7dff',
  sheet: '#1f9d55',
  slides: '#ff8a3d',
  text: '#8b93a1',
  archive: '#a1846a',
  other: '#8b93a1',
};

export const kindBadges = {
  image: 'IMG',
  video: 'VID',
  audio: 'AUD',
  pdf: 'PDF',
  doc: 'DOC',
  sheet: 'XLS',
  slides: 'PPT',
  text: 'TXT',
  archive: 'ZIP',
  other: 'FILE',
};

export const stackColors = {
  documents: '#3f7dff',
  pictures: '#2fb37a',
  movies: '#e8513a',
  music: '#c06cff',
  archives: '#a1846a',
  other: '#8b93a1',
};

export function stackColor(id) {
  return Object.hasOwn(stackColors, id) ? stackColors[id] : '#8b93a1';
}

const units = ['B', 'KB', 'MB', 'GB', 'TB'];

// Halves round up (Math.round), so 1280 bytes read "1.3 KB". Whether a value gets a decimal is decided
// before rounding, which is why 10239 bytes read "10.0 KB" and not "10 KB".
export function formatSize(bytes) {
  let value = Number(bytes);
  if (bytes == null || !value || Number.isNaN(value)) return '—';
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = unit > 0 && value < 10 ? (Math.round(value * 10) / 10).toFixed(1) : String(Math.round(value));
  return `${text} ${units[unit]}`;
}
