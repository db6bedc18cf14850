// Drags in a Finder page that both engines accept from a test script: files from the computer (a
// DataTransfer filled with File objects) and items of a view (the page's own dragstart handler fills
// the drag data), delivered as drag events at the centre of an element. The in-page functions are plain
// functions, so the host tests send the same code through WebDriver. Also the devsuite switch that holds
// a chunk's answer until the test lets it go.
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { profile } from '../support/paths.js';

// The bytes of a pattern file: `size` bytes from a xorshift generator started at `seed`, so that a chunk
// stored twice, dropped or out of place changes the file's digest. The same function runs in the page
// (inside dropFilesInPage) and in the test, which digests the bytes it expects.
export function patternBytes(size, seed) {
  const bytes = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i += 1) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = x & 255;
  }
  return bytes;
}

// Runs in the page. `files` are { name, text }, { name, size } (bytes of zeros), { name, size, seed }
// (the bytes of patternBytes, whose source it is handed as `opts.pattern`) or { picked: true } (the file
// chosen through a file input as window.vlPicked, which the engine reads from disk); the drag happens at
// `opts.at` (fractions of the element's width and height, the centre by default); `opts.leave` ends
// with a dragleave onto `opts.leaveTo` (a selector, or null for outside the window) instead of a drop.
// Answers which of dragenter and dragover were accepted, and the classes of the view meanwhile.
export function dropFilesInPage(selector, files, opts = {}) {
  const el = document.querySelector(selector);
  const box = el.getBoundingClientRect();
  const [fx, fy] = opts.at ?? [0.5, 0.5];
  const x = box.left + box.width * fx;
  const y = box.top + box.height * fy;
  const target = document.elementFromPoint(x, y) ?? el;
  const data = new DataTransfer();
  const pattern = opts.pattern ? new Function(`return (${opts.pattern})`)() : null;
  for (const file of files) {
    if (file.picked) {
      data.items.add(window.vlPicked);
      continue;
    }
    const body = file.text ?? (file.seed ? pattern(file.size, file.seed) : new Uint8Array(file.size ?? 0));
    data.items.add(new File([body], file.name, { type: file.type ?? '' }));
  }
  const fire = (type, on, extra = {}) => {
    const event = new DragEvent(type, {
      bubbles: true,
      cancelable: true,
      composed: true,
      dataTransfer: data,
      clientX: x,
      clientY: y,
      ...extra,
    });
    on.dispatchEvent(event);
    return event.defaultPrevented;
  };
  const accepted = { enter: fire('dragenter', target), over: fire('dragover', target) };
  const finder = el.closest('.finder');
  const during = {
    dropping: finder?.classList.contains('dropping') ?? false,
    lit: Array.from(document.querySelectorAll('.drop-on'), (e) => e.textContent.trim()),
  };
  if (opts.leave) {
    const to = opts.leaveTo ? document.querySelector(opts.leaveTo) : null;
    fire('dragleave', target, { relatedTarget: to });
  } else {
    fire('drop', target);
  }
  const after = { dropping: finder?.classList.contains('dropping') ?? false };
  return { accepted, during, after };
}

// Runs in the page: drags the item named `name` of the view `viewSelector` onto the centre of the
// element `targetSelector`, through the page's own dragstart handler. Answers whether the drop target
// accepted the drag. `direct` drops on the target itself, even where a window covers it.
export function dragItemInPage(viewSelector, name, targetSelector, direct = false) {
  const item = Array.from(document.querySelectorAll(`${viewSelector} .f-it`)).find(
    (e) => e.querySelector('.f-nm')?.textContent === name,
  );
  const el = document.querySelector(targetSelector);
  const box = el.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const target = (!direct && document.elementFromPoint(x, y)) || el;
  const data = new DataTransfer();
  const fire = (type, on) => {
    const event = new DragEvent(type, {
      bubbles: true,
      cancelable: true,
      composed: true,
      dataTransfer: data,
      clientX: x,
      clientY: y,
    });
    on.dispatchEvent(event);
    return event.defaultPrevented;
  };
  fire('dragstart', item);
  const accepted = fire('dragenter', target) && fire('dragover', target);
  if (accepted) fire('drop', target);
  fire('dragend', item);
  return { accepted, types: Array.from(data.types) };
}

// Runs in the page: from now on window.vlToasts lists every notice shown, in order, as { text, bad }.
// The toast element is reused for each notice, and each notice writes its text afresh, so a new text
// node is a new notice even when it repeats the one before.
export function recordToastsInPage() {
  window.vlToasts = [];
  let last = document.getElementById('toast')?.firstChild ?? null;
  const seen = () => {
    const toast = document.getElementById('toast');
    const node = toast?.firstChild ?? null;
    if (toast?.classList.contains('show') && node?.textContent && node !== last) {
      window.vlToasts.push({ text: node.textContent, bad: toast.classList.contains('bad') });
      last = node;
    }
  };
  new MutationObserver(seen).observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
}

// Runs in the page: from now on window.vlChunkSends lists the index of every chunk the page asks to
// send, whether the page sends it itself (fetch) or a chunk worker does (its send message).
export function recordChunkSendsInPage() {
  window.vlChunkSends = [];
  if (window.vlChunkSendsHooked) return;
  window.vlChunkSendsHooked = true;
  const indexOf = (url) => Number(String(url).match(/\/chunks\/(\d+)$/)?.[1] ?? -1);
  const fetchBefore = window.fetch;
  window.fetch = (input, init) => {
    if (init?.method === 'PUT' && indexOf(input) >= 0) window.vlChunkSends.push(indexOf(input));
    return fetchBefore(input, init);
  };
  const postBefore = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function postMessage(data, ...rest) {
    if (data?.send) window.vlChunkSends.push(indexOf(data.send.url));
    return postBefore.call(this, data, ...rest);
  };
}

// Runs in the page: presses the view's Cancel button in the very turn a notice starting with `text`
// shows. window.vlCancelPressed tells whether the button was there to press.
export function cancelOnNoticeInPage(viewSelector, text) {
  window.vlCancelPressed = null;
  const observer = new MutationObserver(() => {
    if (!document.getElementById('toast')?.textContent?.startsWith(text)) return;
    observer.disconnect();
    const button = document.querySelector(`${viewSelector} .f-cancel`);
    window.vlCancelPressed = Boolean(button);
    button?.click();
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
}

// A call of an in-page function above, as script text for WebDriver's execute.
export function scriptCall(fn) {
  return `return (${fn.toString()}).apply(null, arguments);`;
}

const apiBase = `${profile.VL_API_BASE}/drive/v1`;

// devsuite started with these holds back the answer to the second chunk of every upload, in chunks of
// 64 KiB; files under 64 KiB go through untouched.
export const HOLD_ENV = { VL_DEVSUITE_CHUNK_BYTES: '65536', VL_DEVSUITE_HOLD_CHUNK: '1' };
export const HOLD_CHUNK_BYTES = 65536;

// The devsuite settings of the upload cases: chunks of `chunkBytes`, the answer to `hold` (a chunk's
// index or "commit") held back until released.
export const holdAt = (hold, chunkBytes = HOLD_CHUNK_BYTES) => ({
  VL_DEVSUITE_CHUNK_BYTES: String(chunkBytes),
  VL_DEVSUITE_HOLD_CHUNK: String(hold),
});

// The partial files devsuite keeps of uploads under way in `dataDir`.
export function partialFiles(dataDir) {
  const dir = path.join(dataDir, 'uploads');
  return existsSync(dir) ? readdirSync(dir) : [];
}

export async function releaseHeldChunk() {
  const response = await fetch(`${apiBase}/__release-chunk`, { method: 'POST' });
  if (!response.ok) throw new Error(`release refused: ${response.status}`);
}
