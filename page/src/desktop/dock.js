// The dock: the Finder, the catalogue's apps (all but the dashboard) and the Trash, each with its tip
// and, when its window is open, a dot. It is rebuilt whole on every window change.
import { html, raw, setMarkup } from '../html.js';
import { toolIcons } from '../icons.js';
import { listWindows, toggleWindow } from '../windows.js';
import { findApp, getCatalogue, openAppWindow } from '../catalogue.js';
import { ROOT, openFinder, sectionLocation } from './peers.js';

let wiring = null;

export function resetDockForTests() {
  wiring?.abort();
  wiring = null;
}

// The name tip follows the button rather than standing in it: shown, its text would join the text of
// an app picture (the app's initial) into a visible label that the button's name does not contain.
function dockItem(attrs, label, open, picture, name) {
  const dot = open ? raw('<span class="dk-dot" aria-hidden="true"></span>') : '';
  return html`<li>
    <button type="button" class="dk" ${raw(attrs)} aria-label="${label}${open ? ' (open)' : ''}">
      ${picture}${dot}
    </button><span class="dk-tip" aria-hidden="true">${name}</span>
  </li>`;
}

export function dockMarkup(apps, openIds) {
  const finderOpen = openIds.some((id) => id.startsWith('finder'));
  const tool = (name, cls) => raw(`<span class="dk-ic ${cls}">${toolIcons[name]}</span>`);
  return html`${dockItem('data-id="finder"', 'Finder', finderOpen, tool('finder', 'dk-finder'), 'Finder')}${apps
    .filter((app) => app.id !== 'home')
    .map((app) =>
      dockItem(
        String(html`data-app="${app.id}"`),
        app.name,
        openIds.includes(`app-${app.id}`),
        html`<span class="dk-ic">${raw(app.iconHtml)}</span>`,
        app.name,
      ),
    )}<li class="dk-sep" aria-hidden="true"></li>${dockItem(
    'data-id="trash"',
    'Trash',
    false,
    tool('trash', 'dk-trash'),
    'Trash',
  )}`;
}

function toggleFinder() {
  if (!toggleWindow('finder')) openFinder(ROOT);
}

function onDockClick(button) {
  const id = button.dataset.id;
  const appId = button.dataset.app;
  if (id === 'finder' || appId === 'drive') return toggleFinder();
  if (id === 'trash') return openFinder(sectionLocation('trash'));
  const app = findApp(appId);
  if (app && !toggleWindow(`app-${app.id}`)) openAppWindow(app);
}

const dockKey = (button) => (button.dataset.id ? `id:${button.dataset.id}` : `app:${button.dataset.app}`);

export function renderDock() {
  const list = document.querySelector('.dock-ul');
  if (!list) return;
  // The rebuild replaces every button; the one that had the keyboard focus gets it back.
  const focused = document.activeElement?.closest?.('.dock-ul .dk');
  const focusKey = focused ? dockKey(focused) : null;
  const openIds = listWindows().map((record) => record.id);
  setMarkup(list, dockMarkup(getCatalogue(), openIds));
  wiring?.abort();
  wiring = new AbortController();
  for (const button of list.querySelectorAll('.dk')) {
    button.addEventListener('click', () => onDockClick(button), { signal: wiring.signal });
    if (focusKey && dockKey(button) === focusKey) button.focus({ preventScroll: true });
  }
}
