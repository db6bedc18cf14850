// The desktop icons: My Drive, one stack per kind of top-level file present, and the top-level folders.
import { html, raw, setMarkup } from '../html.js';
import { driveApi } from '../drive.js';
import { classifyNode, stackOf, stacks } from '../filekinds.js';
import { STAR_BADGE, fileIcon, stackIcon } from '../icons.js';
import { showToast } from '../toast.js';
import { openContextMenu } from '../menus.js';
import { ROOT, nodeMenuItems, openFinder } from './peers.js';
import { bindNodeTarget } from '../finder/drop_target.js';

export const ONE_TAP_QUERY = '(pointer: coarse), (max-width: 640px)';

// Each render gets a number; a listing that comes back after a newer render started is dropped, so an
// earlier desktop build (or an earlier refresh) can never paint over a newer one.
let renderCount = 0;
let wiring = null;

export function resetIconsForTests() {
  renderCount = 0;
  wiring?.abort();
  wiring = null;
}

// Folders in the user's plain locale order (no numeric ordering), stacks in table order with counts.
export function desktopItems(nodes) {
  const folders = nodes
    .filter((node) => node.kind === 'folder')
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
  const counts = new Map();
  for (const node of nodes) {
    if (node.kind !== 'file') continue;
    const id = stackOf(classifyNode(node));
    counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  const shown = stacks.filter((s) => counts.get(s.id) > 0).map((s) => ({ ...s, count: counts.get(s.id) }));
  return { folders, stacks: shown };
}

// A starred folder wears the star on its picture and says so in its name.
function iconMarkup({ folders, stacks: shown }) {
  const icon = (attrs, picture, name, label) =>
    html`<li><button type="button" class="di" ${raw(attrs)} ${label ? html`aria-label="${label}"` : ''}>${raw(
      picture,
    )}<span>${name}</span></button></li>`;
  return [
    icon('data-root="1"', fileIcon('folder'), 'My Drive'),
    ...shown.map((s) =>
      icon(
        String(html`data-stack="${s.id}"`),
        stackIcon(s.id),
        s.name,
        `${s.name}, ${s.count} file${s.count > 1 ? 's' : ''}`,
      ),
    ),
    ...folders.map((f) =>
      icon(
        String(html`data-folder="${f.id}"`),
        fileIcon('folder') + (f.starred ? STAR_BADGE : ''),
        f.name,
        f.starred && `${f.name}, starred`,
      ),
    ),
  ];
}

function locationOf(button) {
  if (button.dataset.stack) return { t: 'stack', id: button.dataset.stack };
  if (button.dataset.folder) return { t: 'folder', id: button.dataset.folder };
  return ROOT;
}

function iconMenu(button, node, x, y) {
  const where = locationOf(button);
  const items = [
    { label: 'Open', run: () => openFinder(where) },
    { label: 'Open in New Window', run: () => openFinder(where, true) },
  ];
  if (node) {
    // The item menu without its leading "Open" and the separator after it.
    const actions = nodeMenuItems(node, renderDesktopIcons);
    const start = actions[0]?.label === 'Open' ? (actions[1]?.sep ? 2 : 1) : 0;
    items.push({ sep: true }, ...actions.slice(start));
  }
  openContextMenu(x, y, items, { returnFocus: button });
}

function wireIcon(list, button, node, folders, signal) {
  const open = () => openFinder(locationOf(button));
  const on = (type, handler) => button.addEventListener(type, handler, { signal });
  on('dblclick', (event) => {
    event.preventDefault();
    open();
  });
  on('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    open();
  });
  on('click', () => {
    for (const other of list.querySelectorAll('.di.sel')) other.classList.remove('sel');
    button.classList.add('sel');
    if (window.matchMedia(ONE_TAP_QUERY).matches) open();
  });
  on('contextmenu', (event) => {
    event.preventDefault();
    iconMenu(button, node, event.clientX, event.clientY);
  });
  // A folder icon takes dragged items as the Finder's folders do. The icons are drawn again when the
  // drive-changed notice of a move arrives, so the move itself reloads nothing here.
  if (button.dataset.stack) return;
  bindNodeTarget(button, node ? String(node.id) : null, {
    cache: folders,
    reload: () => undefined,
    signal,
    movedText: () => 'Moved',
  });
}

export async function renderDesktopIcons() {
  const list = document.querySelector('.icons');
  if (!list) return;
  renderCount += 1;
  const mine = renderCount;
  let nodes = [];
  try {
    const listing = await driveApi.list(null);
    nodes = Array.isArray(listing?.items) ? listing.items : [];
  } catch (error) {
    // The icons already shown stay, without a notice that would take the place of the one the change
    // that led here has shown (its Undo): the drive did not change because it could not be listed, and
    // the next listing that succeeds draws them again.
    if (list.querySelector('.di')) return;
    if (mine === renderCount) showToast(error.message, true);
  }
  if (mine !== renderCount || !list.isConnected) return;
  const items = desktopItems(nodes);
  setMarkup(list, html`${iconMarkup(items)}`);
  wiring?.abort();
  wiring = new AbortController();
  const folders = new Map(items.folders.map((f) => [String(f.id), f]));
  for (const button of list.querySelectorAll('.di')) {
    wireIcon(list, button, folders.get(button.dataset.folder), folders, wiring.signal);
  }
}
