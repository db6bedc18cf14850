// The toast: one short notice at the bottom of the screen, reused for every notice, optionally with one
// action button (Undo). A new notice replaces the current one at once and gets its own display time.
import '../styles/menus.css';

const PLAIN_MS = 3800;
const ACTION_MS = 7000;

let hideTimer = null;

export function resetToastForTests() {
  clearTimeout(hideTimer);
  hideTimer = null;
  document.getElementById('toast')?.remove();
}

function toastElement() {
  let el = document.getElementById('toast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'toast';
    document.body.append(el);
  }
  return el;
}

export function showToast(text, bad = false, action) {
  const el = toastElement();
  el.setAttribute('role', bad ? 'alert' : 'status');
  el.className = 'toast show' + (bad ? ' bad' : '') + (action ? ' act' : '');
  // Replacing the text also drops the previous notice's action button.
  el.textContent = text;
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    button.addEventListener('click', () => {
      el.classList.remove('show');
      action.run();
    });
    el.append(button);
  }
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => el.classList.remove('show'), action ? ACTION_MS : PLAIN_MS);
}
