// The toast: one short notice at the bottom of the screen, reused for every notice, optionally with one
// action button (Undo). A new notice replaces the current one at once and gets its own display time.
import '../styles/menus.css';
import { focusFirstOf, focusIsLost } from './focus.js';
import { topWindow } from './windows.js';
import { html, setMarkup } from './html.js';

const PLAIN_MS = 3800;
const ACTION_MS = 7000;

let hideTimer = null;
// The control the focus came from when it moved into the toast (Tab onto Undo), to give it back to.
let cameFrom = null;
// Set while the display time is over but the toast holds the focus: it hides once the focus leaves.
let hideOnLeave = false;

export function resetToastForTests() {
  clearTimeout(hideTimer);
  hideTimer = null;
  cameFrom = null;
  hideOnLeave = false;
  document.getElementById('toast')?.remove();
}

function hide(el) {
  hideOnLeave = false;
  el.classList.remove('show');
}

function toastElement() {
  let el = document.getElementById('toast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'toast';
    el.addEventListener('focusin', (event) => {
      if (event.relatedTarget && !el.contains(event.relatedTarget)) cameFrom = event.relatedTarget;
    });
    el.addEventListener('focusout', (event) => {
      if (hideOnLeave && !el.contains(event.relatedTarget)) hide(el);
    });
    document.body.append(el);
  }
  return el;
}

// The focus leaves a toast whose button goes away (pressed, or dropped by the next notice) for the
// control it came from, or the window in front, rather than falling to the page body.
function giveFocusBack(el, held) {
  if (held || focusIsLost() || el.contains(document.activeElement))
    focusFirstOf(cameFrom, () => topWindow()?.el);
}

export function showToast(text, bad = false, action) {
  // While the sign-in screen is shown, error notices are not: what they report belongs to a session
  // that has ended (a refused token refresh, a request answered late), and the screen says why.
  if (bad && document.querySelector('main.login')) return;
  const el = toastElement();
  const held = el.contains(document.activeElement);
  el.setAttribute('role', bad ? 'alert' : 'status');
  el.className = 'toast show' + (bad ? ' bad' : '') + (action ? ' act' : '');
  hideOnLeave = false;
  // Replacing the text also drops the previous notice's action button. The text is a box of its own so
  // that a long one can end with an ellipsis beside the button; the title keeps all of it.
  setMarkup(el, html`<span>${text}</span>`);
  el.title = text;
  if (held) giveFocusBack(el, true);
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    button.addEventListener('click', () => {
      const pressed = el.contains(document.activeElement);
      hide(el);
      if (pressed) giveFocusBack(el, true);
      action.run();
    });
    el.append(button);
  }
  clearTimeout(hideTimer);
  hideTimer = setTimeout(
    () => {
      // A person on the Undo button keeps it until they move on: a hidden button would hold the focus.
      if (el.contains(document.activeElement)) hideOnLeave = true;
      else hide(el);
    },
    action ? ACTION_MS : PLAIN_MS,
  );
}
