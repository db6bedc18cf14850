// The menu bar: its markup, the account button's initial and the four menus with their actions.
import { html } from '../html.js';
import { signOut } from '../session.js';
import { showToast } from '../toast.js';
import { closeContextMenu, openMenuBarMenu } from '../menus.js';
import { NARROW_QUERY, listWindows, toggleWindow, windowTitleText } from '../windows.js';
import { menuAppEntry, openAppWindow } from '../catalogue.js';
import { ROOT, openFinder, sectionLocation } from './peers.js';

export const PRODUCT_NAME = 'Velmora Desktop';
export const ABOUT_TEXT = 'Velmora Desktop 0.1 · every Velmora app in one place';
export const UPLOAD_DELAY_MS = 50;

const present = (value) => value !== undefined && value !== null;

// The first of full_name, name and email that is there at all; an empty text counts as there.
export function displayName(user) {
  const meta = user?.user_metadata ?? {};
  const found = [meta.full_name, meta.name, user?.email].find(present);
  return found === undefined ? '' : String(found);
}

export function accountInitial(name) {
  const first = [...String(name).trim()][0] ?? PRODUCT_NAME[0];
  return first.toUpperCase();
}

export function menuBarMarkup(name) {
  return html`<header class="menubar">
    <button type="button" class="mb-logo" aria-haspopup="menu" aria-expanded="false" aria-label="Velmora menu">
      <img src="/favicon.svg" alt="" width="18" height="18" />
    </button>
    <strong class="mb-app">Finder</strong>
    <nav class="mb-menus" aria-label="Menu bar">
      <button type="button" data-m="file" aria-haspopup="menu" aria-expanded="false">File</button>
      <button type="button" data-m="go" aria-haspopup="menu" aria-expanded="false">Go</button>
      <button type="button" data-m="window" aria-haspopup="menu" aria-expanded="false">Window</button>
    </nav>
    <span class="mb-sp"></span>
    <div id="vl-apps-host" class="mb-apps"></div>
    <time class="mb-clock"></time>
    <button type="button" class="mb-user" aria-haspopup="menu" aria-expanded="false" aria-label="Account: ${name}">${accountInitial(name)}</button>
  </header>`;
}

const signOutEntry = ['Sign out', () => signOut()];
const openMenuApp = (id, name, href) => () => openAppWindow(menuAppEntry(id, name, href));

function uploadFiles() {
  openFinder(ROOT);
  // The Finder builds its view first; its upload button then opens the file chooser for the root.
  setTimeout(() => document.querySelector('.win.active .f-up')?.click(), UPLOAD_DELAY_MS);
}

// Windows of the same title (two Finders at My Drive) are told apart by a counter after the title.
function windowEntries() {
  const open = listWindows();
  if (!open.length) return [['No open windows', () => {}]];
  const seen = {};
  return open.map((record) => {
    const title = windowTitleText(record);
    const n = (seen[title] = (seen[title] ?? 0) + 1);
    return [
      n > 1 ? `${title} (${n})` : title,
      () => (record.minimized ? toggleWindow(record.id) : record.focus()),
    ];
  });
}

const menus = {
  logo: () => [
    ['About Velmora Desktop', () => showToast(ABOUT_TEXT)],
    ['Velmora Dashboard', openMenuApp('home', 'Dashboard', '/app/#apps')],
    // A small screen hides the menu bar's menus; a minimised window is brought back from here then.
    ...(matchMedia(NARROW_QUERY).matches ? [['Window', 0, windowEntries()]] : []),
    ['-'],
    signOutEntry,
  ],
  user: () => [
    ['Account', openMenuApp('account', 'Account', '/app/#account')],
    ['Plan & points', openMenuApp('billing', 'Plan & points', '/app/#billing')],
    ['-'],
    signOutEntry,
  ],
  file: () => [
    ['New Finder window', () => openFinder(ROOT, true)],
    ['Upload files…', uploadFiles],
  ],
  go: () => [
    ['My Drive', () => openFinder(ROOT)],
    ...['Recent', 'Starred', 'Shared', 'Trash'].map((label) => [
      label,
      () => openFinder(sectionLocation(label.toLowerCase())),
    ]),
  ],
  window: windowEntries,
};

// A second press on the button of the open menu closes it.
function toggleMenu(button, entries, header) {
  if (button.getAttribute('aria-expanded') === 'true') closeContextMenu();
  else openMenuBarMenu(button, entries(), header);
}

export function wireMenuBar(bar, { name, email }, signal) {
  const accountHeader = html`<b>${name}</b><span>${email}</span>`;
  const wire = (button, entries, header = '') =>
    button.addEventListener('click', () => toggleMenu(button, entries, header), { signal });
  wire(bar.querySelector('.mb-logo'), menus.logo);
  wire(bar.querySelector('.mb-user'), menus.user, accountHeader);
  for (const button of bar.querySelectorAll('.mb-menus [data-m]')) wire(button, menus[button.dataset.m]);
}
