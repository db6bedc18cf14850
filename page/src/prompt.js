// The prompt dialog: a modal one-line text question (rename, new folder) that resolves to the trimmed
// answer, or to null when it is cancelled or left blank. Callers await one prompt at a time; the
// dialog's fixed ids assume it.
import '../styles/menus.css';
import { html, setMarkup } from './html.js';
import { focusFirstOf, focusIsLost } from './focus.js';
import { topWindow } from './windows.js';

// The part of a default name that the user most likely wants to replace: a file name without its
// extension, or everything when there is no extension (a leading dot marks a hidden file, not one).
export function promptSelection(text) {
  const dot = text.lastIndexOf('.');
  return { start: 0, end: dot > 0 ? dot : text.length };
}

// The dialogs open now, each with the step that takes it away and settles its question, so that
// signing out can take them away with the rest of the desktop.
const openDialogs = new Map();

// Closes every open prompt as if it had been cancelled: each resolves to null. The dialog's own close
// event comes a task later; by then the prompt is already gone, as the rest of the desktop is.
export function closePrompts() {
  for (const [dialog, finish] of [...openDialogs]) {
    dialog.close();
    finish();
  }
}

export function promptText(label, defaultText = '', confirmLabel = 'OK') {
  const dialog = document.createElement('dialog');
  dialog.className = 'dlg';
  dialog.setAttribute('aria-labelledby', 'dlg-t');
  setMarkup(
    dialog,
    html`<form method="dialog">
      <h2 id="dlg-t">${label}</h2>
      <label class="sr" for="dlg-i">${label}</label>
      <input id="dlg-i" autocomplete="off" value="${defaultText}" />
      <div class="dlg-b">
        <button type="button" class="btn dlg-c">Cancel</button>
        <button type="submit" class="btn pri" value="ok">${confirmLabel}</button>
      </div>
    </form>`,
  );
  const input = dialog.querySelector('#dlg-i');
  const answered = showModalDialog(dialog, () => input.value.trim() || null);
  input.focus();
  const { start, end } = promptSelection(input.value);
  input.setSelectionRange(start, end);
  return answered;
}

// Shows `dialog` (a form of method "dialog" with a cancel button `.dlg-c`) as a modal question until
// it closes, and resolves to answer() as read when the form was submitted, or to null. Where the
// question was asked from (a menu hands the focus back to its opener before its action asks) gets the
// focus back, or the window in front when that control has gone. `signal` takes the dialog away
// early; so does signing out (closePrompts). The caller focuses the dialog's control after the call.
export function showModalDialog(dialog, answer, signal) {
  const origin = focusIsLost() ? null : document.activeElement;
  let result = null;
  return new Promise((resolve) => {
    dialog.querySelector('form').addEventListener('submit', () => {
      result = answer();
    });
    dialog.querySelector('.dlg-c').addEventListener('click', () => dialog.close());
    const finish = () => {
      if (!openDialogs.delete(dialog)) return;
      const hadFocus = dialog.contains(document.activeElement) || focusIsLost();
      dialog.remove();
      if (hadFocus || focusIsLost()) focusFirstOf(origin, () => topWindow()?.el);
      resolve(result);
    };
    dialog.addEventListener('close', finish);
    signal?.addEventListener('abort', () => dialog.close(), { once: true });
    openDialogs.set(dialog, finish);
    document.body.append(dialog);
    dialog.showModal();
  });
}
