// A bare page that provides the windows layer and hands the desktop primitives to the browser tests,
// which drive them through window.vl and real pointer and keyboard events.
import '../../page/styles/desktop.css';
import './harness.css';
import * as windows from '../../page/src/windows.js';
import * as menus from '../../page/src/menus.js';
import * as toast from '../../page/src/toast.js';
import * as prompt from '../../page/src/prompt.js';
import * as driveEvents from '../../page/src/drive_events.js';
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

window.vl = {
  ...windows,
  ...menus,
  ...toast,
  ...prompt,
  ...driveEvents,
  escapeHtml,
  html,
  makeBody,
  ready: true,
};
