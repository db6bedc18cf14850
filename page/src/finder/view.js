// One Finder view: its state (location and history, view mode, items, selection, preview flag, node
// cache), loading, rendering and selection. Events are wired in events.js; the preview pane is
// preview.js, drop targets dnd.js and uploads upload.js.
import '../../styles/finder.css';
import { html, setMarkup } from '../html.js';
import { driveApi } from '../drive.js';
import { trashNode } from '../file_actions.js';
import { downloadNode, openNode } from './viewer_link.js';
import { createPreviewPane } from './preview.js';
import { fetchLocation, sortNodes } from './listing.js';
import { emptyMarkup, frameMarkup, itemsMarkup, pathMarkup, quotaMarkup } from './markup.js';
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
  };

  const history = createHistory(location);
  const cache = new Map();
  let mode = storedMode();
  let items = [];
  let path = [];
  // Item position by id, and the item elements in the same order, rebuilt with every render.
  let indexOf = new Map();
  let elements = [];
  let selected = null;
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
    reload: () => load(),
    // A text in place of the title (upload progress); null puts the title back.
    setHeading(text) {
      el.name.textContent = text ?? titleOf(history.current, path);
    },
    setUploadCancel: (run) => setCancelButton(el.name, el.items, run),
    nodeOf(target) {
      const item = target instanceof Element ? target.closest('.f-it') : null;
      return item && el.items.contains(item) ? (cache.get(item.dataset.id) ?? null) : null;
    },
    trash: (node) => trashNode(node, () => load()),
  };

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
    preview.update({ open: previewOpen, node: selected != null ? (cache.get(selected) ?? null) : null });
  }

  // A message in place of the items. The area is then no list of options, so it stops calling itself
  // one until items are shown again.
  function showMessage(text, alert = false) {
    el.items.setAttribute('role', 'group');
    el.items.removeAttribute('aria-multiselectable');
    el.items.removeAttribute('aria-activedescendant');
    setMarkup(el.items, emptyMarkup(text, alert));
    indexOf = new Map();
    elements = [];
  }

  function showItems() {
    el.items.setAttribute('role', 'listbox');
    el.items.setAttribute('aria-multiselectable', 'false');
    setMarkup(el.items, itemsMarkup(items, mode, idPrefix));
    indexOf = new Map(items.map((n, i) => [String(n.id), i]));
    elements = Array.from(el.items.getElementsByClassName('f-it'));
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
  }

  function render() {
    renderChrome();
    if (items.length === 0) showMessage(emptyText(history.current));
    else showItems();
    if (selected != null && indexOf.has(selected)) markSelected(selected, false);
    updatePreview();
    view.onRender?.(entries);
  }

  async function load() {
    const serial = ++loadSerial;
    const location = history.current;
    // A search's text stays in the field only while a search is shown (or is being typed).
    if (location.t !== 'search' && document.activeElement !== el.q) el.q.value = '';
    // Where the selected item stood, before the message in place of the items forgets it.
    const before = selected != null ? (indexOf.get(selected) ?? -1) : -1;
    showMessage('Loading…');
    el.items.setAttribute('aria-busy', 'true');
    let result;
    try {
      result = await fetchLocation(location);
    } catch (error) {
      if (serial !== loadSerial) return;
      showMessage(String(error?.message ?? error), true);
      el.items.removeAttribute('aria-busy');
      return;
    }
    if (serial !== loadSerial) return;
    if (quotaMissing) loadQuota();
    for (const node of result.items) cache.set(String(node.id), node);
    items = sortNodes(result.items);
    path = result.path;
    if (selected != null && !items.some((n) => String(n.id) === selected)) selected = neighbourOf(before);
    render();
    el.items.removeAttribute('aria-busy');
  }

  // The selected item has left the listing (moved, trashed). For a person on the item area it was the
  // focused item, so the one that took its place (or the new last one) becomes selected, rather than
  // leaving the focus on an area with nothing active in it; otherwise nothing stays selected.
  function neighbourOf(index) {
    if (index < 0 || !items.length || document.activeElement !== el.items) return null;
    return String(items[Math.min(index, items.length - 1)].id);
  }

  function markSelected(id, scroll) {
    const item = elements[indexOf.get(id)];
    if (!item) return;
    item.setAttribute('aria-selected', 'true');
    el.items.setAttribute('aria-activedescendant', item.id);
    if (scroll) item.scrollIntoView({ block: 'nearest' });
  }

  // Only the previously and the newly selected items change; the list is never rebuilt for this.
  function select(id) {
    if (selected != null && indexOf.has(selected)) {
      elements[indexOf.get(selected)]?.setAttribute('aria-selected', 'false');
    }
    selected = id != null && indexOf.has(String(id)) ? String(id) : null;
    if (selected != null) markSelected(selected, true);
    else el.items.removeAttribute('aria-activedescendant');
    updatePreview();
  }

  function go(location, record = true) {
    history.go(location, record);
    selected = null;
    return load();
  }

  function finderOpen(node) {
    if (!node || isTrash(history.current)) return;
    if (node.kind === 'folder') go({ t: 'folder', id: node.id });
    else openNode(node);
  }

  function setMode(next) {
    mode = next;
    storeMode(next);
    render();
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
    select,
    finderOpen,
    setMode,
    togglePreview,
    back: () => history.back() && ((selected = null), load()),
    forward: () => history.forward() && ((selected = null), load()),
    up: () => {
      const parent = parentOf(history.current, path);
      if (parent) go(parent);
    },
    mode: () => mode,
    items: () => items,
    selected: () => (selected != null ? (cache.get(selected) ?? null) : null),
    selectedIndex: () => (selected != null ? (indexOf.get(selected) ?? -1) : -1),
    hasParent: () => parentOf(history.current, path) !== null,
    inTrash: () => isTrash(history.current),
    entry: (i) => entries[i],
  };
  wireView(api);
  disposers.set(root, () => {
    controller.abort();
    preview.close();
  });
  loadQuota();
  load();
  return root;
}
