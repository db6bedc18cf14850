// The text viewer: the content as UTF-8 text, cut after its first TEXT_LIMIT UTF-16 code units.
export const TEXT_LIMIT = 2000000;

// Every UTF-8 sequence of one to three bytes gives one code unit and a four-byte one gives two, so the
// first TEXT_LIMIT code units never need more than three bytes each; the few bytes more make room for
// a sequence cut at the end of the slice, whose replacement character then falls after the limit.
const BYTES_NEEDED = TEXT_LIMIT * 3 + 4;

export function decodeText(bytes) {
  return new TextDecoder('utf-8').decode(bytes).slice(0, TEXT_LIMIT);
}

export async function showText(ctx) {
  // Only the part that can be shown is decoded, so a large file never becomes a large string.
  const bytes = new Uint8Array(await ctx.blob.slice(0, BYTES_NEEDED).arrayBuffer());
  if (!ctx.isCurrent()) return;
  const pre = document.createElement('pre');
  pre.className = 'vw-txt';
  pre.textContent = decodeText(bytes);
  ctx.show(pre);
}
