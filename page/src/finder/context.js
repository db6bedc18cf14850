// The Finder's two context menus: the item menu of one node and the menu of the item area's
// background. Both return the focus to the item area when closed from the keyboard.
import { closeContextMenu, openContextMenu, openMenuBarMenu } from '../menus.js';
import { createFolder, nodeMenuItems } from '../file_actions.js';
import { moveToItem } from './multi_select.js';
import { SORT_KEYS } from './sort.js';

// api: the view's controller (view.js). Outside the Trash the menu can also move the node to a folder
// chosen in a dialog, offered just before "Move to Trash".
export function openItemMenu(api, node, x, y) {
  const items = nodeMenuItems(node, () => api.view.reload(), api.inTrash()).map((item) => {
    // A folder opens in the view whose menu it is, as a double-click opens it.
    if (item.label === 'Open') return { ...item, run: () => api.finderOpen(node) };
    // The view's own trash, which also forgets the node's mark to be moved.
    if (item.label === 'Move to Trash') return { ...item, run: () => api.view.trash(node) };
    return item;
  });
  if (!api.inTrash()) items.splice(items.length - 1, 0, moveToItem(api, [node]));
  openContextMenu(x, y, items, { returnFocus: api.el.items });
}

// The "Sort By" submenu: the keys, then the directions, the ones in use marked.
function sortMenuItems(api) {
  const current = api.sort();
  const mark = (on, label) => (on ? `✓ ${label}` : label);
  return [
    ...SORT_KEYS.map(({ key, menu }) => ({
      label: mark(current.key === key, menu),
      run: () => api.setSort({ key, dir: current.dir }),
    })),
    { sep: true },
    { label: mark(current.dir === 'asc', 'Ascending'), run: () => api.setSort({ ...current, dir: 'asc' }) },
    {
      label: mark(current.dir === 'desc', 'Descending'),
      run: () => api.setSort({ ...current, dir: 'desc' }),
    },
  ];
}

export function backgroundMenuItems(api) {
  const target = api.view.uploadTarget();
  const grid = api.mode() === 'grid';
  return [
    {
      label: 'New Folder…',
      disabled: !target,
      run: () => createFolder(target.parentId, () => api.view.reload()),
    },
    { label: 'Upload Files…', disabled: !target, run: () => api.el.file.click() },
    { sep: true },
    grid
      ? { label: 'View as List', run: () => api.setMode('list') }
      : { label: 'View as Icons', run: () => api.setMode('grid') },
    { label: 'Sort By', sub: sortMenuItems(api) },
    { label: 'Refresh', run: () => api.view.reload() },
  ];
}

export function openBackgroundMenu(api, x, y) {
  openContextMenu(x, y, backgroundMenuItems(api), { returnFocus: api.el.items });
}

// The search field of a Finder too narrow to show it is shown on demand, and goes again once it has
// lost the focus without a text in it (the style sheet keeps a field with a text shown).
function showSearch({ view, el }) {
  view.root.classList.add('f-finding');
  el.q.focus();
  el.q.addEventListener('blur', () => view.root.classList.remove('f-finding'), {
    once: true,
    signal: view.signal,
  });
}

// The sidebar's places, in its order and with its groups, and the search, as the menu of the Locations
// button, which stands in for the sidebar where the Finder is too narrow to show it. Each entry presses
// the sidebar's own button, so both go to the same places.
export function toggleLocationsMenu(api, button) {
  if (button.getAttribute('aria-expanded') === 'true') return closeContextMenu();
  const entries = [];
  for (const place of api.el.side.children) {
    if (place.matches('.f-sh') && entries.length) entries.push(['-']);
    else if (place.matches('button')) entries.push([place.textContent.trim(), () => place.click()]);
  }
  entries.push(['-'], ['Search…', () => showSearch(api)]);
  openMenuBarMenu(button, entries);
}
