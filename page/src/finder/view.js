// One Finder view: its state (location and history, view mode, items, selection, preview flag, node
// cache), loading, rendering and selection. Everything here works on the sorted listing (an item's index
// is its position in it); item_list.js draws the items in view. Events are wired in events.js; the
// preview pane is preview.js, drop targets dnd.js and uploads upload.js.
import '../../styles/finder.css';
import { html, setMarkup } from '../html.js';
import { driveApi } from '../drive.js';
import { renameNode } from '../file_actions.js';
import { trashNodes } from './batch.js';
import { downloadNode, openNode } from './viewer_link.js';
import { createPreviewPane } from './preview.js';
import { fetchLocation } from './listing.js';
import { sortListing, storeSort, storedSort } from './sort.js';
import { alignSortHeader, showSortHeader } from './sort_header.js';
import { createTypeSelect, findPrefix } from './type_select.js';
import { followDriveChanges } from './live.js';
import {
  createItemElement,
  emptyMarkup,
  fillItem,
  frameMarkup,
  itemElementId,
  pathMarkup,
  quotaMarkup,
} from './markup.js';
import { createItemList } from './item_list.js';
import { createSelection } from './selection.js';
import {
  createHistory,
  isTrash,
  parentOf,
  pathEntries,
  sidebarKeyOf,
  titleOf,
  uploadTargetOf,
} from './location.js';
import { wireView } from './events.js';
import { setCancelButton } from './upload_cancel.js';
import { isMarked, onMarkChange } from './cut_mark.js';
import { wireMultiSelect } from './multi_select.js';

export const VIEW_KEY = 'vl-desktop-view';

function storedMode() {
  try {
    return localStorage.getItem(VIEW_KEY) === 'list' ? 'list' : 'grid';
  } catch {
    return 'grid';
  }
}

function storeMode(mode) {
  try {
    localStorage.setItem(VIEW_KEY, mode);
  } catch {
    // Storage may be full or refused; the mode still applies to this view.
  }
}

function emptyText(location) {
  if (isTrash(location)) return 'Trash is empty.';
  if (location.t === 'search') return 'Nothing matches.';
  return 'This folder is empty. Drop files here to upload.';
}

// The names of the view's landmarks. Two Finder windows must not offer two landmarks of the same
// name, so every window but the main one adds its own label.
function landmarkNames(label) {
  const named = (base) => (label ? `${base} (${label})` : base);
  return { side: named('Locations'), path: named('Path'), preview: named('Preview') };
}

// Disposers of live views, so that a view replaced in its window stops its timers and listeners.
const disposers = new WeakMap();

export function disposeFinderView(root) {
  disposers.get(root)?.();
}

// The prefix of a view's item ids. Two windows may show the same folder, and an item's id is what the
// item area's aria-activedescendant points at, so every window but the main one adds its label.
function itemIdPrefix(label) {
  return label ? `fi-${label.toLowerCase().replace(/[^a-z0-9]+/g, '')}-` : 'fi-';
}

// location: where the view starts; onTitle(text) hears every new title; options.label names this
// view's landmarks and item ids apart from those of other Finder windows.
export function createFinderView(location, onTitle, options = {}) {
  const idPrefix = itemIdPrefix(options.label);
  const root = document.createElement('div');
  root.className = 'finder';
  setMarkup(root, frameMarkup(landmarkNames(options.label)));
  const controller = new AbortController();
  const $ = (selector) => root.querySelector(selector);
  const el = {
    main: $('.f-main'),
    items: $('.f-items'),
    name: $('.f-name'),
    back: $('.f-back'),
    fwd: $('.f-fwd'),
    grid: $('.f-vg'),
    list: $('.f-vl'),
    prev: $('.f-prev'),
    path: $('.f-path'),
    side: $('.f-side'),
    pane: $('.f-pv'),
    quota: $('.f-quota'),
    file: $('.f-file'),
    q: $('.f-q'),
    sortHead: $('.f-lt'),
  };

  const history = createHistory(location);
  const cache = new Map();
  let mode = storedMode();
  let sort = storedSort();
  // The nodes of the last listing as they came, and in the order shown.
  let listing = [];
  let items = [];
  let path = [];
  // The location whose listing the items are, and each item's position by id, made when first asked.
  let listed = null;
  let positions = null;
  const selection = createSelection(() => items);
  let previewOpen = false;
  // Every load takes a number; a listing that arrives after a newer load has started is dropped.
  let loadSerial = 0;
  let entries = [];

  const view = {
    root,
    main: el.main,
    items: el.items,
    cache,
    signal: controller.signal,
    location: () => history.current,
    uploadTarget: () => uploadTargetOf(history.current),
    reload: () => load({ keep: true }),
    // A text in place of the title (upload progress); null puts the title back.
    setHeading(text) {
      el.name.textContent = text ?? titleOf(history.current, path);
    },
    setUploadCancel: (run) => setCancelButton(el.name, el.items, run),
    nodeOf(target) {
      const item = target instanceof Element ? target.closest('.f-it') : null;
      return item && el.items.contains(item) ? (cache.get(item.dataset.id) ?? null) : null;
    },
    trash: (node) => trashNodes([node], () => view.reload()),
    rename: (node) => renameNode(node, () => view.reload()),
    // The folders above folder `folderId` as far as this view knows them: for a folder of the path
    // bar those before it, for an item of the listing the whole path.
    ancestorsOf(folderId) {
      if (folderId == null) return [];
      const ids = path.map((entry) => String(entry.id));
      const at = ids.indexOf(String(folderId));
      return at >= 0 ? ids.slice(0, at) : ids;
    },
  };

  function indexOfId(id) {
    if (id == null) return -1;
    positions ??= new Map(items.map((n, i) => [String(n.id), i]));
    return positions.get(String(id)) ?? -1;
  }

  // The active item's position, remembered where it is known, so that a key press in a long listing
  // need not build the map of every position first.
  let activeAt = -1;
  function activeIndex() {
    const id = selection.active();
    if (id == null) return -1;
    if (String(items[activeAt]?.id) !== id) activeAt = indexOfId(id);
    return activeAt;
  }

  const list = createItemList(el.items, {
    create: (viewMode) => createItemElement(viewMode),
    render: (item, index) =>
      fillItem(item, items[index], {
        mode,
        idPrefix,
        index,
        count: items.length,
        selected: selection.hasAt(index),
        marked: isMarked(items[index].id),
      }),
    renderSelected: (item, index) => {
      item.setAttribute('aria-selected', String(selection.hasAt(index)));
      item.classList.toggle('f-cut', isMarked(items[index].id));
    },
    active: activeIndex,
    signal: controller.signal,
  });

  const preview = createPreviewPane({
    pane: el.pane,
    button: el.prev,
    actions: {
      open: (node) => finderOpen(node),
      download: (node) => downloadNode(node),
      // A PDF's default viewer is the PDF Viewer.
      openPdf: (node) => openNode(node),
    },
    signal: controller.signal,
  });

  function updatePreview() {
    const id = selection.active();
    preview.update({ open: previewOpen, node: id != null ? (cache.get(id) ?? null) : null });
  }

  // A message in place of the items. The area is then no list of options, so it stops calling itself
  // one until items are shown again.
  function showMessage(text, alert = false) {
    list.clear();
    el.items.setAttribute('role', 'group');
    el.items.removeAttribute('aria-multiselectable');
    el.items.removeAttribute('aria-activedescendant');
    setMarkup(el.items, emptyMarkup(text, alert));
  }

  function markActive() {
    const id = selection.active();
    if (id != null && indexOfId(id) >= 0)
      el.items.setAttribute('aria-activedescendant', itemElementId(idPrefix, id));
    else el.items.removeAttribute('aria-activedescendant');
  }

  // position: where the drawn items start, { scrollTop } or { anchorIndex } (see item_list.js).
  function showItems(position) {
    el.items.setAttribute('role', 'listbox');
    el.items.setAttribute('aria-multiselectable', 'true');
    list.show(items.length, mode, position);
    markActive();
  }

  function renderChrome() {
    const location = history.current;
    const title = titleOf(location, path);
    el.name.textContent = title;
    onTitle?.(title);
    el.back.toggleAttribute('disabled', !history.canBack());
    el.fwd.toggleAttribute('disabled', !history.canForward());
    el.grid.setAttribute('aria-pressed', String(mode === 'grid'));
    el.list.setAttribute('aria-pressed', String(mode === 'list'));
    const current = sidebarKeyOf(location);
    for (const button of el.side.querySelectorAll('button')) {
      const key = button.dataset.go ? `go:${button.dataset.go}` : `stack:${button.dataset.stack}`;
      button.setAttribute('aria-current', key === current ? 'location' : 'false');
    }
    entries = pathEntries(location, path);
    setMarkup(el.path, html`${pathMarkup(entries)}`);
    el.items.classList.toggle('v-grid', mode === 'grid');
    el.items.classList.toggle('v-list', mode === 'list');
    renderSortHeader();
  }

  const renderSortHeader = () => showSortHeader(el.sortHead, mode === 'list', sort);

  function render(position = {}) {
    renderChrome();
    if (items.length === 0) showMessage(emptyText(history.current));
    else showItems(position);
    alignSortHeader(el.sortHead, el.items);
    updatePreview();
    view.onRender?.(entries);
  }

  // A new listing of the current location. The selection stays while its item is still listed; after
  // an action's reload (`kept` holds where the area was scrolled) the area stays where it was.
  function showListing(result, kept, before) {
    for (const node of result.items) cache.set(String(node.id), node);
    listing = result.items;
    items = sortListing(listing, sort);
    positions = null;
    path = result.path;
    listed = history.current;
    const had = selection.active();
    selection.retain((id) => indexOfId(id) >= 0);
    // The active item has gone: another selected one takes its place, or the one that took its place.
    if (had != null && selection.active() == null) {
      if (selection.size()) selection.setActive(selection.ids()[0]);
      else selection.only(neighbourOf(before));
    }
    render(kept ? { scrollTop: kept.scrollTop } : {});
  }

  // keep: an action's reload, which keeps the items shown (and their scroll position) until the new
  // listing replaces them. A listing always settles: it is shown, or its failure is, and the area is
  // busy no longer, unless a newer load has taken over, which settles in its turn.
  async function load({ keep = false } = {}) {
    const serial = ++loadSerial;
    live.started();
    const location = history.current;
    // A search's text stays in the field only while a search is shown (or is being typed).
    if (location.t !== 'search' && document.activeElement !== el.q) el.q.value = '';
    const staying =
      keep && listed === location && items.length > 0 && el.items.getAttribute('role') === 'listbox';
    const kept = staying ? { scrollTop: list.scrollTop() } : null;
    // Where the selected item stood, before a new listing forgets it.
    const before = activeIndex();
    if (!staying) showMessage('Loading…');
    el.items.setAttribute('aria-busy', 'true');
    try {
      const result = await fetchLocation(location);
      if (serial !== loadSerial) return;
      if (quotaMissing) loadQuota();
      showListing(result, kept, before);
    } catch (error) {
      if (serial !== loadSerial) return;
      listed = null;
      showMessage(String(error?.message ?? error), true);
    } finally {
      if (serial === loadSerial) el.items.removeAttribute('aria-busy');
    }
  }

  // The selected item has left the listing (moved, trashed). For a person on the item area it was the
  // focused item, so the one that took its place (or the new last one) becomes selected, rather than
  // leaving the focus on an area with nothing active in it; otherwise nothing stays selected.
  function neighbourOf(index) {
    if (index < 0 || !items.length || document.activeElement !== el.items) return null;
    return String(items[Math.min(index, items.length - 1)].id);
  }

  // Selects item `index` of the listing (none for -1): only the old and the new item change, the list
  // is never rebuilt for this, and the new one is scrolled into view by the smallest move.
  function selectIndex(index) {
    const valid = index >= 0 && index < items.length;
    const previous = activeIndex();
    const many = selection.size() > 1;
    selection.only(valid ? items[index].id : null, index);
    activeAt = valid ? index : -1;
    // Brought into view before anything changes, so that where the area stands is known without the
    // engine laying it out first.
    if (valid) list.reveal(index);
    if (many) list.updateDrawn();
    else list.update([previous, valid ? index : -1].filter((i) => i >= 0));
    markActive();
    updatePreview();
  }

  // After a change of many items' selected state: item `index` (-1 for none) becomes the active one,
  // brought into view, and every drawn item shows its state.
  function selectionChanged(index) {
    activeAt = index;
    if (index >= 0) list.reveal(index);
    list.updateDrawn();
    markActive();
    updatePreview();
  }

  // Selects `node` (none for null); `target`, the element the event came from, tells its position
  // when it lies in an item of the node.
  function selectNode(node, target = null) {
    if (!node) return selectIndex(-1);
    const item = target instanceof Element ? target.closest('.f-it') : null;
    const hinted = Number(item?.getAttribute('aria-posinset')) - 1;
    selectIndex(String(items[hinted]?.id) === String(node.id) ? hinted : indexOfId(node.id));
  }

  function go(location, record = true) {
    history.go(location, record);
    selection.only(null);
    return load();
  }

  function finderOpen(node) {
    if (!node || isTrash(history.current)) return;
    if (node.kind === 'folder') go({ t: 'folder', id: node.id });
    else openNode(node);
  }

  // The first item in view stays first in view in the other mode.
  function setMode(next) {
    const anchorIndex = items.length && el.items.getAttribute('role') === 'listbox' ? list.firstVisible() : 0;
    mode = next;
    storeMode(next);
    render({ anchorIndex });
  }

  // Shows the listing in another order, without asking the service again; the selected item stays
  // selected and in view.
  function setSort(next) {
    sort = next;
    storeSort(next);
    if (el.items.getAttribute('role') !== 'listbox') return renderSortHeader();
    items = sortListing(listing, sort);
    positions = null;
    activeAt = -1;
    render();
    const index = activeIndex();
    if (index >= 0) list.reveal(index);
  }

  // A letter typed on the item area: the first item whose name starts with the letters typed so far.
  const typed = createTypeSelect();
  function typeLetter(letter, at) {
    const index = findPrefix(items, typed.type(letter, at));
    if (index >= 0) selectIndex(index);
    return index >= 0;
  }

  function togglePreview() {
    previewOpen = !previewOpen;
    updatePreview();
  }

  // The quota is an extra: a failure leaves the box empty until the next listing that succeeds.
  let quotaMissing = false;
  async function loadQuota() {
    quotaMissing = false;
    try {
      const { used, limit } = await driveApi.quota();
      setMarkup(el.quota, quotaMarkup(used, limit));
    } catch {
      quotaMissing = true;
    }
  }

  const api = {
    view,
    el,
    go,
    selectIndex,
    selectNode,
    finderOpen,
    setMode,
    setSort,
    sort: () => sort,
    typeLetter,
    togglePreview,
    back: () => history.back() && (selection.only(null), load()),
    forward: () => history.forward() && (selection.only(null), load()),
    up: () => {
      const parent = parentOf(history.current, path);
      if (parent) go(parent);
    },
    mode: () => mode,
    items: () => items,
    selectedIndex: activeIndex,
    // Brings item `index` into view and gives its element.
    reveal: (index) => list.reveal(index),
    columns: () => list.columns(),
    pageRows: () => list.pageRows(),
    hasParent: () => parentOf(history.current, path) !== null,
    inTrash: () => isTrash(history.current),
    entry: (i) => entries[i],
    selection,
    selectionChanged,
    indexOfId,
    path: () => path,
    itemsIn: (box) => list.indicesIn(box),
    idPrefix,
  };
  const live = followDriveChanges(() => load({ keep: true }), controller.signal);
  wireView(api);
  wireMultiSelect(api);
  onMarkChange(() => list.updateDrawn(), controller.signal);
  disposers.set(root, () => {
    // A listing still on its way is dropped.
    loadSerial += 1;
    controller.abort();
    preview.close();
  });
  loadQuota();
  load();
  return root;
}
