// The window manager: one registry of desktop windows keyed by id, the stacking order, the active
// window, and the listeners that the menu bar, the Window menu and the dock use to follow changes.
// It knows nothing about what a window shows; callers hand it a ready body element.
import '../styles/windows.css';
import { html, insertMarkup, raw, setMarkup } from './html.js';
import {
  cascadePosition,
  cascadeSlot,
  dragPosition,
  keyMove,
  keyResize,
  keyStep,
  resizeSize,
  windowSize,
} from './geometry.js';
import { canTakeFocus, focusFirstOf, focusIsLost } from './focus.js';

export const NARROW_QUERY = '(max-width: 640px)';

const STACK_START = 10;

let registry = new Map();
let stackCounter = STACK_START;
let cascadeCounter = 0;
let listeners = new Set();
// Per record: the title span, the controller whose abort takes the window's listeners away, the
// control that had the focus before the window took it, and the caller's close callback.
const internals = new WeakMap();

// Forgets every window and listener and restarts the counters; only tests need a clean slate.
export function resetWindowsForTests() {
  for (const record of registry.values()) {
    internals.get(record)?.controller.abort();
    record.el.remove();
  }
  registry = new Map();
  stackCounter = STACK_START;
  cascadeCounter = 0;
  listeners = new Set();
  document.body?.classList.remove('dragging');
}

// Returns the removal of the listener.
export function onWindowsChanged(callback) {
  listeners.add(callback);
  return () => listeners.delete(callback);
}

function notifyChanged() {
  for (const callback of listeners) callback();
}

// Ids become part of an element id, so everything outside [A-Za-z0-9-] is dropped.
export function titleIdFor(id) {
  return 'wt-' + String(id).replace(/[^A-Za-z0-9-]/g, '');
}

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

function zIndexOf(record) {
  return Number(record.el.style.zIndex) || 0;
}

export function topWindow() {
  let top;
  for (const record of registry.values()) {
    if (record.minimized) continue;
    if (!top || zIndexOf(record) > zIndexOf(top)) top = record;
  }
  return top;
}

export function listWindows() {
  return [...registry.values()];
}

// The text of the window's own title span, never the text of an icon placed before it.
export function windowTitleText(record) {
  return internals.get(record)?.titleSpan.textContent ?? '';
}

export function activeWindowTitle() {
  for (const record of registry.values()) {
    if (record.el.classList.contains('active')) return windowTitleText(record);
  }
  return '';
}

// `moveFocus` false brings the window forward and makes it active but leaves the focus where it is
// (on the control a closed window hands the focus back to, outside the windows).
function focusWindow(record, moveFocus = true) {
  stackCounter += 1;
  record.el.style.zIndex = String(stackCounter);
  for (const other of document.querySelectorAll('.win.active')) other.classList.remove('active');
  record.el.classList.add('active');
  if (moveFocus && !record.el.contains(document.activeElement)) record.el.focus({ preventScroll: true });
  notifyChanged();
}

function focusTop() {
  topWindow()?.focus();
}

// True when the window holds the focus, or the focus has already fallen to the body.
function holdsFocus(record) {
  return record.el.contains(document.activeElement) || focusIsLost();
}

// After a window that held the focus closes or is minimised, the next window comes forward as before,
// and the focus goes back to the control the window was opened from when that control is still
// there: outside the windows (a dock button, a desktop icon) or in the window now in front (the
// Finder a viewer was opened from). Otherwise the window in front takes it, and with no window left
// the desktop's home control does, so that the focus never stays on the body.
function handBackFocus(origin) {
  const top = topWindow();
  const originWindow = origin?.closest?.('.win') ?? null;
  if (canTakeFocus(origin) && (!originWindow || originWindow === top?.el)) {
    origin.focus({ preventScroll: true });
    if (top) focusWindow(top, false);
    return;
  }
  if (top) top.focus();
  else focusFirstOf();
}

// Runs the window's own close callback, so that what it holds goes too, and takes the window out of
// the page. The callback runs first: a player stopped while its element is still drawn hands its
// frames back to the compositor, where one taken out of the page while it plays leaves them behind.
function takeAway(record) {
  const inner = internals.get(record);
  inner?.controller.abort();
  registry.delete(record.id);
  try {
    inner?.onClose?.();
  } finally {
    record.el.remove();
  }
}

function closeWindow(record) {
  if (registry.get(record.id) !== record) return;
  const hadFocus = holdsFocus(record);
  takeAway(record);
  notifyChanged();
  if (hadFocus) handBackFocus(internals.get(record)?.origin);
  else focusTop();
}

export function minimizeWindow(record) {
  const hadFocus = holdsFocus(record);
  record.minimized = true;
  record.el.hidden = true;
  record.el.classList.remove('active');
  notifyChanged();
  if (hadFocus) handBackFocus(internals.get(record)?.origin);
  else focusTop();
}

export function restoreWindow(record) {
  record.minimized = false;
  record.el.hidden = false;
  record.focus();
}

export function toggleWindow(id) {
  const record = registry.get(id);
  if (!record) return false;
  if (record.minimized) restoreWindow(record);
  else if (record.el.classList.contains('active')) minimizeWindow(record);
  else record.focus();
  return true;
}

// Sign-out takes every window away at once. Each window's own close callback runs, as it does for a
// window closed alone, so that what a window holds (a Finder view's listeners and items, a viewer's
// content) goes with it. The counters keep growing, so that stacking and cascade stay monotonic
// across sessions.
export function closeAllWindows() {
  for (const record of [...registry.values()]) takeAway(record);
  notifyChanged();
}

function toggleMaximize(el) {
  const max = el.classList.toggle('max');
  el.querySelector('.wb-max').setAttribute('aria-pressed', max ? 'true' : 'false');
}

// One media query list for the page; a drag asks it on every pointer move.
let narrowQuery = null;
function isNarrow() {
  narrowQuery ??= window.matchMedia(NARROW_QUERY);
  return narrowQuery.matches;
}

// Pointer drags of the title bar and the resize grip. While a drag runs, the body carries `dragging`
// so that the style sheet stops embedded frames from swallowing the pointer.
export function attachDrag(handle, onMove, winEl, signal) {
  handle.addEventListener(
    'pointerdown',
    (event) => {
      if (event.target.closest('button') || event.button !== 0) return;
      event.preventDefault();
      const startX = event.clientX;
      const startY = event.clientY;
      const start = winEl.getBoundingClientRect();
      handle.setPointerCapture?.(event.pointerId);
      document.body.classList.add('dragging');
      const drag = new AbortController();
      const stop = () => {
        drag.abort();
        document.body.classList.remove('dragging');
      };
      signal?.addEventListener('abort', stop, { signal: drag.signal });
      handle.addEventListener('pointermove', (e) => onMove(e.clientX - startX, e.clientY - startY, start), {
        signal: drag.signal,
      });
      handle.addEventListener('pointerup', stop, { signal: drag.signal });
      // A cancelled pointer (a touch taken over by the system, a lost capture) ends the drag too;
      // otherwise the body would keep `dragging` and frames would stop taking the pointer for good.
      handle.addEventListener('pointercancel', stop, { signal: drag.signal });
    },
    { signal },
  );
}

function setBox(el, box) {
  for (const key of ['left', 'top', 'width', 'height']) {
    if (box[key] !== undefined) el.style[key] = `${box[key]}px`;
  }
}

function onWindowKey(record, event) {
  const el = record.el;
  if (event.key === 'Escape' && !event.target.closest('input, textarea, select')) {
    event.preventDefault();
    record.close();
  }
  if (event.altKey && event.key.startsWith('Arrow')) {
    event.preventDefault();
    const rect = el.getBoundingClientRect();
    const { dx, dy } = keyStep(event.key);
    setBox(el, event.shiftKey ? keyResize(rect, dx, dy) : keyMove(rect, dx, dy));
  }
}

function wireWindow(record, signal) {
  const el = record.el;
  const bar = el.querySelector('.win-bar');
  // Capture phase, so the window comes to the front before a drag, a button or the content reacts.
  el.addEventListener('pointerdown', () => record.focus(), { capture: true, signal });
  el.querySelector('.wb-close').addEventListener('click', () => record.close(), { signal });
  el.querySelector('.wb-min').addEventListener('click', () => minimizeWindow(record), { signal });
  el.querySelector('.wb-max').addEventListener('click', () => toggleMaximize(el), { signal });
  bar.addEventListener(
    'dblclick',
    (event) => {
      if (!event.target.closest('button')) toggleMaximize(el);
    },
    { signal },
  );
  el.addEventListener('keydown', (event) => onWindowKey(record, event), { signal });
  attachDrag(
    bar,
    (dx, dy, start) => {
      if (el.classList.contains('max') || isNarrow()) return;
      setBox(el, dragPosition(start, dx, dy, viewport()));
    },
    el,
    signal,
  );
  attachDrag(
    el.querySelector('.win-rs'),
    (dx, dy, start) => setBox(el, resizeSize(start, dx, dy)),
    el,
    signal,
  );
}

function buildWindow(id, title, icon) {
  const titleId = titleIdFor(id);
  const section = document.createElement('section');
  section.className = 'win';
  section.setAttribute('role', 'dialog');
  section.setAttribute('aria-modal', 'false');
  section.setAttribute('aria-labelledby', titleId);
  section.tabIndex = -1;
  setMarkup(
    section,
    html`<header class="win-bar">
        <div class="win-btns">
          <button type="button" class="wb wb-close" aria-label="Close ${title}"></button>
          <button type="button" class="wb wb-min" aria-label="Minimize ${title}"></button>
          <button
            type="button"
            class="wb wb-max"
            aria-label="Maximize ${title}"
            aria-pressed="false"
          ></button>
        </div>
        <h2 class="win-title" id="${titleId}"><span title="${title}">${title}</span></h2>
        <span class="win-sp"></span>
      </header>
      <div class="win-body"></div>
      <div class="win-rs" aria-hidden="true"></div>`,
  );
  const titleSpan = section.querySelector('.win-title > span');
  // The icon goes in through its own fragment so that even a malformed icon cannot swallow the title.
  if (icon) insertMarkup(titleSpan, 'beforebegin', raw(icon));
  return { section, titleSpan };
}

export function openWindow({ id, title, icon, body, w, h, onClose }) {
  const open = registry.get(id);
  if (open) {
    // Brought forward from somewhere else (the dock, a menu): that is where the focus goes back to.
    if (!open.el.contains(document.activeElement) && !focusIsLost()) {
      internals.get(open).origin = document.activeElement;
    }
    if (open.minimized) restoreWindow(open);
    open.focus();
    return open;
  }
  const { section, titleSpan } = buildWindow(id, title ?? '', icon);
  const vp = viewport();
  const size = windowSize(vp, w, h);
  const position = cascadePosition(vp, size, cascadeSlot(cascadeCounter));
  cascadeCounter += 1;
  setBox(section, { ...position, ...size });
  if (body) section.querySelector('.win-body').append(body);
  document.getElementById('wins').append(section);

  const controller = new AbortController();
  // The control that had the focus when the window opened, to hand the focus back to on close.
  const origin = focusIsLost() ? null : document.activeElement;
  const record = {
    id,
    el: section,
    minimized: false,
    // The title attribute keeps the whole title at hand where the bar cuts it short.
    title(text) {
      titleSpan.textContent = titleSpan.title = text;
    },
    focus() {
      focusWindow(record);
    },
    close() {
      closeWindow(record);
    },
  };
  internals.set(record, { titleSpan, controller, origin, onClose });
  registry.set(id, record);
  wireWindow(record, controller.signal);
  record.focus();
  return record;
}
