// The desktop screen: menu bar, desktop icons, the windows layer and the dock, built anew on every
// sign-in, and the one-time wiring (viewer hooks, catalogue links, clock, window and drive listeners)
// that stays for the life of the page.
import '../styles/shell.css';
import { html, setMarkup } from './html.js';
import { getSession } from './session.js';
import { announce } from './announce.js';
import { focusHome, setFocusHome } from './focus.js';
import { activeWindowTitle, onWindowsChanged } from './windows.js';
import { onDriveChanged } from './drive_events.js';
import { findApp, installLinkInterception, loadCatalogue, openApp, setCatalogue } from './catalogue.js';
import { openFinder, setViewerHooks } from './desktop/peers.js';
import { menuBarMarkup, displayName, wireMenuBar } from './desktop/menubar.js';
import { CLOCK_INTERVAL_MS, updateClock } from './desktop/clock.js';
import { renderDesktopIcons } from './desktop/icons.js';
import { renderDock } from './desktop/dock.js';

let wired = false;
let pageWiring = null;
let clockTimer = null;
// Each build counts; a catalogue load that settles after a newer build started is not used.
let buildCount = 0;
let buildWiring = null;

export function resetDesktopForTests() {
  wired = false;
  pageWiring?.abort();
  pageWiring = null;
  clearInterval(clockTimer);
  clockTimer = null;
  buildCount = 0;
  buildWiring?.abort();
  buildWiring = null;
}

function desktopMarkup(name) {
  return html`${menuBarMarkup(name)}
    <main id="desk" class="desk" aria-label="Desktop">
      <h1 class="sr">Velmora Desktop</h1>
      <ul class="icons" aria-label="Desktop items"></ul>
      <div id="wins"></div>
    </main>
    <nav class="dock" aria-label="Dock"><ul class="dock-ul"></ul></nav>`;
}

export function updateAppName() {
  const name = document.querySelector('.mb-app');
  if (name) name.textContent = name.title = activeWindowTitle() || 'Finder';
}

// A window's title changes without a window change (a Finder moving to another folder), so the menu
// bar also watches the titles inside the windows layer.
function followTitles(signal) {
  const layer = document.getElementById('wins');
  const observer = new MutationObserver((records) => {
    if (
      records.some((r) =>
        (r.target.nodeType === 1 ? r.target : r.target.parentElement)?.closest('.win-title'),
      )
    ) {
      updateAppName();
    }
  });
  observer.observe(layer, { subtree: true, childList: true, characterData: true });
  signal.addEventListener('abort', () => observer.disconnect());
}

function wireOnce() {
  wired = true;
  pageWiring = new AbortController();
  setViewerHooks({
    app: openApp,
    appName: (id) => findApp(id)?.name ?? null,
    folder: (id) => openFinder({ t: 'folder', id }),
  });
  installLinkInterception(pageWiring.signal);
  clockTimer = setInterval(updateClock, CLOCK_INTERVAL_MS);
  onWindowsChanged(() => {
    renderDock();
    updateAppName();
  });
  onDriveChanged(() => renderDesktopIcons());
}

export function showDesktop() {
  const session = getSession();
  if (!session) return;
  const name = displayName(session.user);
  document.title = 'Velmora Desktop';
  const root = document.getElementById('root');
  setMarkup(root, desktopMarkup(name));
  buildWiring?.abort();
  buildWiring = new AbortController();
  wireMenuBar(root.querySelector('.menubar'), { name, email: session.user?.email ?? '' }, buildWiring.signal);
  followTitles(buildWiring.signal);
  updateClock();
  renderDock();
  buildCount += 1;
  const build = buildCount;
  loadCatalogue().then((list) => {
    if (build !== buildCount) return;
    setCatalogue(list);
    renderDock();
  });
  renderDesktopIcons();
  if (!wired) wireOnce();
  // The menu bar's first item is where a keyboard starts on the desktop, and where the focus falls
  // back to whenever nothing nearer can take it (the sign-in form that had it is gone).
  setFocusHome(() => document.querySelector('.menubar .mb-logo'));
  focusHome();
  announce('Desktop ready');
}
