// A bare page that provides the windows layer and hands the desktop primitives to the browser tests,
// which drive them through window.vl and real pointer and keyboard events.
import '../../page/styles/desktop.css';
import './harness.css';
import * as windows from '../../page/src/windows.js';
import * as menus from '../../page/src/menus.js';
import * as toast from '../../page/src/toast.js';
import * as prompt from '../../page/src/prompt.js';
import * as driveEvents from '../../page/src/drive_events.js';
import * as focus from '../../page/src/focus.js';
import { escapeHtml, html, raw, setMarkup } from '../../page/src/html.js';

// Builds a small body element for a window: a text field, a list button and optional extra markup
// (an iframe, for instance), so tests can put the focus somewhere real inside the window. The extra
// markup is written by the test itself, so it passes as markup.
function makeBody(extraMarkup = '') {
  const body = document.createElement('div');
  body.className = 'hb';
  setMarkup(
    body,
    html`<label>Name <input class="hb-input" /></label>
      <button type="button" class="hb-button">Item</button>${raw(extraMarkup)}`,
  );
  return body;
}

// Wires the #opener button to open the menu a Finder item has, for the focus tests of both engines:
// an action that opens a window, one that asks with the prompt, one that only records, and one that
// shows a toast with Undo. What the actions did is kept in window.ran.
function wireItemMenu() {
  window.ran = [];
  const opener = document.getElementById('opener');
  focus.setFocusHome(() => opener);
  focus.watchFocusLoss();
  const items = [
    { label: 'Open', run: () => windows.openWindow({ id: 'viewer', title: 'Report.pdf', body: makeBody() }) },
    {
      label: 'Rename…',
      run: async () =>
        window.ran.push(await prompt.promptText('Rename “Report.pdf”', 'Report.pdf', 'Rename')),
    },
    { label: 'Add to Starred', run: () => window.ran.push('star') },
    {
      label: 'Move to Trash',
      run: () =>
        toast.showToast('Moved “Report.pdf” to Trash', false, {
          label: 'Undo',
          run: () => toast.showToast('Restored'),
        }),
    },
  ];
  opener.addEventListener('click', () => {
    const rect = opener.getBoundingClientRect();
    menus.openContextMenu(rect.left, rect.bottom, items, { returnFocus: opener });
  });
  opener.focus();
}

window.vl = {
  ...windows,
  ...menus,
  ...toast,
  ...prompt,
  ...driveEvents,
  ...focus,
  escapeHtml,
  html,
  makeBody,
  wireItemMenu,
  ready: true,
};
