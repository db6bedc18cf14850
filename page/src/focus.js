// Keeping the keyboard focus somewhere a person can see. The shared views (menus, the prompt, the
// toast, windows) hand the focus back to where it came from when they go away, and fall back on the
// desktop's first control when there is nowhere better; a focus left on the page body would make the
// next Tab start again from the top of the document.

// Where the focus goes when nothing nearer can take it: a function that returns an element (the
// desktop registers its first control), or null while no screen has registered one.
let home = null;

export function resetFocusForTests() {
  home = null;
  stopWatch();
}

// `find` is called each time it is needed, so that it can answer with the control of the screen that
// is shown now.
export function setFocusHome(find) {
  home = find;
}

// True when the element can hold the focus where a person sees it: in the document, displayed, not
// disabled and not inside a hidden or inert part of the page.
export function canTakeFocus(el) {
  if (!el || typeof el.focus !== 'function' || !el.isConnected) return false;
  if (el === document.body || el === document.documentElement) return false;
  if (el.disabled || el.closest('[hidden], [inert]')) return false;
  return el.getClientRects().length > 0;
}

// True when no control holds the focus: it is on the body, or on an element that has left the page.
export function focusIsLost() {
  const active = document.activeElement;
  return !active || active === document.body || active === document.documentElement || !active.isConnected;
}

// Focuses the first candidate that can take the focus (elements, or functions that return one), and
// then the home control; returns the element focused, or null when none could be.
export function focusFirstOf(...candidates) {
  for (const candidate of [...candidates, home]) {
    const el = typeof candidate === 'function' ? candidate() : candidate;
    if (canTakeFocus(el)) {
      el.focus({ preventScroll: true });
      if (document.activeElement === el) return el;
    }
  }
  return null;
}

// Focuses the home control (the desktop's first control), if there is one.
export function focusHome() {
  return focusFirstOf();
}

// ---- The watch for a focused control that leaves the page -------------------------------------
// A view that rebuilds or removes the control holding the focus (an item moved to the Trash, a list
// refreshed) would leave the focus on the body. The watch remembers, for the control focused last,
// its neighbours and containers, and when that control leaves the page with the focus still on it,
// moves the focus to the nearest one that is still there: the next control, the previous one, the
// closest container's first control, and at last the home control.

const NEIGHBOUR_LEVELS = 4;
const FOCUSABLE =
  'button:not([disabled]), [href], input:not([type="hidden"]):not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

let watch = null;
let lastFocused = null;

function firstFocusableIn(el) {
  if (!el?.isConnected) return null;
  if (el.matches?.(FOCUSABLE) && canTakeFocus(el)) return el;
  for (const candidate of el.querySelectorAll?.(FOCUSABLE) ?? [])
    if (canTakeFocus(candidate)) return candidate;
  return null;
}

// The focused element and, level by level up its containers, the siblings and the container itself.
function surroundingsOf(el) {
  const levels = [];
  let node = el;
  for (let i = 0; i < NEIGHBOUR_LEVELS && node && node !== document.body; i++) {
    levels.push({
      next: node.nextElementSibling,
      prev: node.previousElementSibling,
      parent: node.parentElement,
    });
    node = node.parentElement;
  }
  return { el, levels };
}

function nearestTo(record) {
  for (const { next, prev } of record.levels) {
    const found = firstFocusableIn(next) ?? firstFocusableIn(prev);
    if (found) return found;
  }
  for (const { parent } of record.levels) {
    if (!parent?.isConnected || parent === document.body) continue;
    const found =
      canTakeFocus(parent) && parent.tabIndex >= -1 && parent.hasAttribute('tabindex')
        ? parent
        : firstFocusableIn(parent);
    if (found) return found;
  }
  return null;
}

function onFocusIn(event) {
  if (event.target instanceof Element) lastFocused = surroundingsOf(event.target);
}

function onMutations() {
  const record = lastFocused;
  if (!record || record.el.isConnected || !focusIsLost()) return;
  lastFocused = null;
  focusFirstOf(() => nearestTo(record));
}

// Starts the watch for the life of the page (or until `signal` aborts it); a second start is ignored.
export function watchFocusLoss(signal) {
  if (watch) return;
  const controller = new AbortController();
  const observer = new MutationObserver(onMutations);
  observer.observe(document.body, { childList: true, subtree: true });
  document.addEventListener('focusin', onFocusIn, { capture: true, signal: controller.signal });
  watch = { observer, controller };
  signal?.addEventListener('abort', stopWatch, { signal: controller.signal });
}

function stopWatch() {
  watch?.observer.disconnect();
  watch?.controller.abort();
  watch = null;
  lastFocused = null;
}
