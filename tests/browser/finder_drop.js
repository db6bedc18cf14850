// Drags in a Finder page that both engines accept from a test script: files from the computer (a
// DataTransfer filled with File objects) and items of a view (the page's own dragstart handler fills
// the drag data), delivered as drag events at the centre of an element. The in-page functions are plain
// functions, so the host tests send the same code through WebDriver. Also the devsuite switch that holds
// a chunk's answer until the test lets it go.
import { profile } from '../support/paths.js';

// Runs in the page. `files` are { name, text } or { name, size } (bytes of zeros); the drag happens at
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
  for (const file of files) {
    const body = file.text ?? new Uint8Array(file.size ?? 0);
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
// accepted the drag.
export function dragItemInPage(viewSelector, name, targetSelector) {
  const item = Array.from(document.querySelectorAll(`${viewSelector} .f-it`)).find(
    (e) => e.querySelector('.f-nm')?.textContent === name,
  );
  const el = document.querySelector(targetSelector);
  const box = el.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const target = document.elementFromPoint(x, y) ?? el;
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

// A call of an in-page function above, as script text for WebDriver's execute.
export function scriptCall(fn) {
  return `return (${fn.toString()}).apply(null, arguments);`;
}

const apiBase = `${profile.VL_API_BASE}/drive/v1`;

// devsuite started with these holds back the answer to the second chunk of every upload, in chunks of
// 64 KiB; files under 64 KiB go through untouched.
export const HOLD_ENV = { VL_DEVSUITE_CHUNK_BYTES: '65536', VL_DEVSUITE_HOLD_CHUNK: '1' };
export const HOLD_CHUNK_BYTES = 65536;

export async function releaseHeldChunk() {
  const response = await fetch(`${apiBase}/__release-chunk`, { method: 'POST' });
  if (!response.ok) throw new Error(`release refused: ${response.status}`);
}
