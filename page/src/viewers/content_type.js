// The media type an object URL of a file's content carries. The type the service sends is the
// uploader's word and may be anything, "text/html" included; an object URL of that type is a document
// of this page's own origin, able to run script with the user's session. So a URL made for a viewer
// carries a type of the family that viewer shows (taken from the service when it is of that family,
// else from the extension), and a download carries no displayable type at all.
import { fileExtension } from '../filekinds.js';

export const DOWNLOAD_TYPE = 'application/octet-stream';

const byExtension = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  heic: 'image/heic',
  svg: 'image/svg+xml',
  avif: 'image/avif',
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
  mkv: 'video/x-matroska',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  m4a: 'audio/mp4',
  ogg: 'audio/ogg',
  flac: 'audio/flac',
  aac: 'audio/aac',
};

// "image/png; charset=x" and "IMAGE/PNG" both count as image/png; anything that is not a plain
// type/subtype pair counts as nothing.
function essence(type) {
  const text = String(type ?? '')
    .split(';')[0]
    .trim()
    .toLowerCase();
  return /^[a-z0-9!#$&^_.+-]+\/[a-z0-9!#$&^_.+-]+$/.test(text) ? text : '';
}

// `families` lists the allowed top-level types ("image", "audio", "video").
export function viewerType(node, servedType, families) {
  const inFamily = (type) => families.includes(type.split('/')[0]);
  for (const candidate of [essence(servedType), essence(node?.mime)]) {
    if (candidate && inFamily(candidate)) return candidate;
  }
  const fromName = byExtension[fileExtension(node?.name)];
  return fromName && inFamily(fromName) ? fromName : DOWNLOAD_TYPE;
}
