// Several items at once in a Finder view: Ctrl (Command) and Shift with a click, Shift with the moving
// keys, select all, the selection rectangle, the actions on a selection (to the Trash, the menu, a
// drag of the whole selection) and moving by keyboard (Ctrl+X marks, Ctrl+V moves the marked items
// here). A plain click and the plain keys stay with events.js: the listeners here run first (in the
// capture phase) and take only what carries a modifier or concerns a selection of more than one.
import { announce } from '../announce.js';
import { showToast } from '../toast.js';
import { openContextMenu } from '../menus.js';
import { moveTarget } from './keys.js';
import { downloadNodes, moveNodes, restoreNodes, starNodes, trashNodes } from './batch.js';
import { forgetMarked, markForMove, markedNodes } from './cut_mark.js';
import { NODES_TYPE, NODE_TYPE } from './dnd.js';
import { bindRubberBand } from './rubber_band.js';
import { chooseFolder } from './move_dialog.js';
import { titleOf } from './location.js';

const MOVE_KEYS = new Set([
  'ArrowRight',
  'ArrowLeft',
  'ArrowDown',
  'ArrowUp',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

// What a key press asks of the selection: 'all', 'cut', 'paste', 'extend', 'trash', 'menu', or null
// for keys left to the plain table (keys.js). state: { size, inTrash }.
export function selectionKeyAction(event, { size, inTrash }) {
  if (event.altKey) return null;
  const command = event.ctrlKey || event.metaKey;
  const key = event.key;
  if (command && !event.shiftKey) {
    const letter = key.length === 1 ? key.toLowerCase() : '';
    if (letter === 'a') return 'all';
    if (letter === 'x') return 'cut';
    if (letter === 'v') return 'paste';
  }
  if (event.shiftKey && !command && MOVE_KEYS.has(key)) return 'extend';
  if (size < 2) return null;
  if (key === 'Delete' || (key === 'Backspace' && event.metaKey)) return inTrash ? 'none' : 'trash';
  if (key === 'ContextMenu' || (key === 'F10' && event.shiftKey)) return 'menu';
  return null;
}

// The selected nodes, in listing order where the selection is a range.
export function selectedNodes(api) {
  return api.selection
    .ids()
    .map((id) => api.view.cache.get(id))
    .filter(Boolean);
}

const reloadOf = (api) => () => api.view.reload();

// The anchor's position, taken from where it was last known when it still stands there.
function anchorIndex(api) {
  const id = api.selection.anchor();
  if (id == null) return -1;
  const hint = api.selection.anchorHint();
  return String(api.items()[hint]?.id) === id ? hint : api.indexOfId(id);
}

// The position of the item `node` that `target` lies in.
function indexOfTarget(api, node, target) {
  const hinted = Number(target.closest('.f-it')?.getAttribute('aria-posinset')) - 1;
  return String(api.items()[hinted]?.id) === String(node.id) ? hinted : api.indexOfId(node.id);
}

// Selects the range from the anchor to item `index`, which becomes the active item.
function extendTo(api, index) {
  const from = anchorIndex(api);
  if (from < 0) return api.selectIndex(index);
  api.selection.range(from, index, api.items()[index].id);
  api.selectionChanged(index);
}

function selectAll(api) {
  const items = api.items();
  if (!items.length || api.el.items.getAttribute('role') !== 'listbox') return;
  const active = Math.max(0, api.selectedIndex());
  api.selection.range(0, items.length - 1, items[active].id);
  api.selection.setAnchor(items[0].id, 0);
  api.selectionChanged(active);
}

const itemsText = (n) => (n === 1 ? '1 item' : `${n} items`);

function cut(api) {
  if (api.inTrash()) return;
  const nodes = selectedNodes(api);
  if (!nodes.length) return;
  markForMove(nodes);
  announce(`${itemsText(nodes.length)} marked to move`);
}

// The folder Ctrl+V moves into: the one selected folder when it is not marked itself, else the folder
// shown. { id, name, path } or null where nothing can be put.
function pasteTarget(api) {
  const selected = selectedNodes(api);
  const path = api.path().map((entry) => String(entry.id));
  if (
    selected.length === 1 &&
    selected[0].kind === 'folder' &&
    !markedNodes().some((n) => n.id === selected[0].id)
  )
    return { id: String(selected[0].id), name: selected[0].name, path };
  const target = api.view.uploadTarget();
  if (!target || api.view.location().t !== 'folder') return null;
  return { id: target.parentId ?? null, name: titleOf(api.view.location(), api.path()), path };
}

async function paste(api) {
  const marked = markedNodes();
  if (!marked.length) return;
  const target = pasteTarget(api);
  if (!target) {
    showToast('Open a folder to move items into it.', true);
    return;
  }
  const moving = marked.filter((n) => String(n.parentId ?? null) !== String(target.id));
  if (!moving.length) return;
  await moveNodes(moving, target.id, target.name, reloadOf(api), { targetPath: target.path });
}

// Moves `nodes` into a folder chosen in the Move to… dialog.
export async function moveWithDialog(api, nodes) {
  const target = await chooseFolder(nodes, api.view.signal);
  if (target) await moveNodes(nodes, target.id, target.name, reloadOf(api), { targetPath: target.path });
}

// The "Move to…" entry of an item menu for `nodes`.
export const moveToItem = (api, nodes) => ({ label: 'Move to…', run: () => moveWithDialog(api, nodes) });

// The item menu of a selection of several: what applies to all of them.
export function selectionMenuItems(api, nodes) {
  const reload = reloadOf(api);
  if (api.inTrash()) return [{ label: 'Put Back', run: () => restoreNodes(nodes, reload) }];
  const files = nodes.filter((n) => n.kind !== 'folder');
  const allStarred = nodes.every((n) => n.starred);
  return [
    ...(files.length ? [{ label: 'Download', run: () => downloadNodes(files) }] : []),
    { label: allStarred ? 'Remove from Starred' : 'Add to Starred', run: () => starNodes(nodes, reload) },
    { sep: true },
    moveToItem(api, nodes),
    { label: 'Move to Trash', run: () => trashNodes(nodes, reload) },
  ];
}

function openSelectionMenu(api, x, y) {
  openContextMenu(x, y, selectionMenuItems(api, selectedNodes(api)), { returnFocus: api.el.items });
}

function runSelectionKey(api, event) {
  const action = selectionKeyAction(event, { size: api.selection.size(), inTrash: api.inTrash() });
  if (!action) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const reload = reloadOf(api);
  switch (action) {
    case 'all':
      selectAll(api);
      break;
    case 'cut':
      cut(api);
      break;
    case 'paste':
      paste(api);
      break;
    case 'extend': {
      const items = api.items();
      const index = api.selectedIndex();
      const target = moveTarget(event.key, {
        index,
        count: items.length,
        columns: api.columns(),
        pageRows: api.pageRows(),
      });
      if (target < 0) break;
      if (index < 0) api.selectIndex(target);
      else extendTo(api, target);
      break;
    }
    case 'trash':
      trashNodes(selectedNodes(api), reload);
      break;
    case 'menu': {
      const item = api.reveal(api.selectedIndex());
      const rect = item?.getBoundingClientRect();
      if (rect) openSelectionMenu(api, rect.left + 20, rect.bottom);
      break;
    }
    default:
  }
}

// A click with Ctrl (Command) adds or takes out the item, with Shift selects the range from the
// anchor (a plain click where there is none). Such a click on the background changes nothing; a click
// that ends a selection rectangle keeps what the rectangle selected.
function runSelectionClick(api, band, event) {
  if (band.consumeClick()) {
    event.stopImmediatePropagation();
    return;
  }
  const command = event.ctrlKey || event.metaKey;
  if (!command && !event.shiftKey) return;
  const node = api.view.nodeOf(event.target);
  if (!node) {
    event.stopImmediatePropagation();
    return;
  }
  const index = indexOfTarget(api, node, event.target);
  if (command) {
    event.stopImmediatePropagation();
    api.selection.toggle(node.id, index);
    api.selectionChanged(api.selection.has(node.id) ? index : api.selectedIndex());
  } else if (anchorIndex(api) >= 0) {
    event.stopImmediatePropagation();
    extendTo(api, index);
  }
  api.el.items.focus({ preventScroll: true });
}

export function wireMultiSelect(api) {
  const area = api.el.items;
  const signal = api.view.signal;
  const on = (type, handler, capture = true) => area.addEventListener(type, handler, { signal, capture });
  api.selectedIds = () => api.selection.ids();
  api.selectBand = (indexes, base) => {
    api.selection.only(null);
    api.selection.addIds(base);
    api.selection.addIndexes(indexes);
    const last = indexes.length ? indexes[indexes.length - 1] : -1;
    if (last >= 0) {
      api.selection.setActive(api.items()[last].id);
      api.selection.setAnchor(api.items()[indexes[0]].id, indexes[0]);
    }
    api.selectionChanged(last >= 0 ? last : api.selectedIndex());
  };
  const band = bindRubberBand(api, signal);
  on('keydown', (event) => runSelectionKey(api, event));
  on('click', (event) => runSelectionClick(api, band, event));
  on('contextmenu', (event) => {
    const node = api.view.nodeOf(event.target);
    if (!node || api.selection.size() < 2 || !api.selection.has(node.id)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openSelectionMenu(api, event.clientX, event.clientY);
  });
  // After the item's own drag data (events.js): a selected item carries the whole selection along.
  on(
    'dragstart',
    (event) => {
      const node = api.view.nodeOf(event.target);
      if (!node || api.selection.size() < 2 || !api.selection.has(node.id)) return;
      const nodes = selectedNodes(api).map(({ id, name, kind, parentId }) => ({ id, name, kind, parentId }));
      event.dataTransfer.setData(NODES_TYPE, JSON.stringify(nodes));
      // The ids alone, in place of the one dragged, for the targets that take a list of ids (the
      // desktop's folder icons).
      event.dataTransfer.setData(NODE_TYPE, JSON.stringify(nodes.map((n) => String(n.id))));
    },
    false,
  );
  api.view.trashMany = (nodes) => trashNodes(nodes, reloadOf(api));
  api.view.forgetMarked = forgetMarked;
}
