// The listeners of a Finder view. The item area's listeners are delegated, so that a folder of ten
// thousand items costs one listener of each kind; all of them end with the view's AbortSignal.
import { showToast } from '../toast.js';
import { createFolder } from '../file_actions.js';
import { ROOT, searchFor, sectionAt, stackAt } from './location.js';
import { keyAction } from './keys.js';
import { isTypedLetter } from './type_select.js';
import { nextSort } from './sort.js';
import { openBackgroundMenu, openItemMenu, toggleLocationsMenu } from './context.js';
import { bindDropTarget, bindItemDrops, bindMainArea, bindTrashTarget, startNodeDrag } from './dnd.js';
import { uploadFiles } from './upload.js';

export const SEARCH_DELAY_MS = 300;

function itemMenuAt(api, node, item) {
  const rect = item.getBoundingClientRect();
  openItemMenu(api, node, rect.left + 20, rect.bottom);
}

function runKey(api, event) {
  // Alt and Control with an arrow belong to the window (moving and resizing it) or to the engine.
  if (event.altKey || event.ctrlKey) return;
  const items = api.items();
  const index = api.selectedIndex();
  const action = keyAction(event, {
    index,
    count: items.length,
    columns: api.columns(),
    pageRows: api.pageRows(),
    hasParent: api.hasParent(),
    inTrash: api.inTrash(),
  });
  if (!action) {
    if (isTypedLetter(event) && api.typeLetter(event.key, event.timeStamp)) event.preventDefault();
    return;
  }
  if (action.prevent) event.preventDefault();
  const node = index >= 0 ? items[index] : null;
  switch (action.do) {
    case 'select':
      api.selectIndex(action.index);
      break;
    case 'open':
      api.finderOpen(node);
      break;
    case 'preview':
      api.togglePreview();
      break;
    case 'up':
      api.up();
      break;
    case 'trash':
      api.view.trash(node);
      break;
    case 'rename':
      api.view.rename(node);
      break;
    case 'menu': {
      const item = api.reveal(index);
      if (item) itemMenuAt(api, node, item);
      break;
    }
    default:
  }
}

function wireItems(api, signal) {
  const area = api.el.items;
  const { view } = api;
  const on = (type, handler) => area.addEventListener(type, handler, { signal });
  on('click', (event) => {
    const node = view.nodeOf(event.target);
    api.selectNode(node, event.target);
    if (node) area.focus({ preventScroll: true });
  });
  on('dblclick', (event) => {
    const node = view.nodeOf(event.target);
    if (node) api.finderOpen(node);
  });
  on('contextmenu', (event) => {
    event.preventDefault();
    const node = view.nodeOf(event.target);
    if (node) {
      api.selectNode(node, event.target);
      openItemMenu(api, node, event.clientX, event.clientY);
    } else {
      openBackgroundMenu(api, event.clientX, event.clientY);
    }
  });
  on('dragstart', (event) => {
    const node = view.nodeOf(event.target);
    if (node) startNodeDrag(event, node);
  });
  on('keydown', (event) => runKey(api, event));
  bindItemDrops(view);
}

function wireToolbar(api, signal) {
  const { el, view } = api;
  const click = (button, handler) => button.addEventListener('click', handler, { signal });
  click(el.back, () => api.back());
  click(el.fwd, () => api.forward());
  click(el.grid, () => api.setMode('grid'));
  click(el.list, () => api.setMode('list'));
  click(el.prev, () => api.togglePreview());
  click(view.root.querySelector('.f-new'), () => {
    const target = view.uploadTarget();
    if (!target) showToast('Open a folder first.', true);
    else createFolder(target.parentId, () => view.reload());
  });
  click(view.root.querySelector('.f-up'), () => el.file.click());
  click(el.sortHead, (event) => {
    const button = event.target instanceof Element ? event.target.closest('button[data-sort]') : null;
    if (button) api.setSort(nextSort(api.sort(), button.dataset.sort));
  });
  const places = view.root.querySelector('.f-loc');
  click(places, () => toggleLocationsMenu(api, places));
  el.file.addEventListener(
    'change',
    () => {
      const files = [...(el.file.files ?? [])];
      el.file.value = '';
      if (files.length) uploadFiles(files, view.uploadTarget(), view);
    },
    { signal },
  );
  let timer = null;
  el.q.addEventListener(
    'input',
    () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        const q = el.q.value.trim();
        if (q) api.go(searchFor(q));
      }, SEARCH_DELAY_MS);
    },
    { signal },
  );
  signal.addEventListener('abort', () => clearTimeout(timer));
}

function wirePlaces(api, signal) {
  const { el, view } = api;
  el.side.addEventListener(
    'click',
    (event) => {
      const button = event.target instanceof Element ? event.target.closest('button') : null;
      if (!button) return;
      if (button.dataset.stack) api.go(stackAt(button.dataset.stack));
      else if (button.dataset.go === 'root') api.go(ROOT);
      else if (button.dataset.go) api.go(sectionAt(button.dataset.go));
    },
    { signal },
  );
  el.path.addEventListener(
    'click',
    (event) => {
      const button = event.target instanceof Element ? event.target.closest('button[data-i]') : null;
      const entry = button ? api.entry(Number(button.dataset.i)) : null;
      if (entry) api.go(entry.location);
    },
    { signal },
  );
  bindDropTarget(el.side.querySelector('[data-go="root"]'), null, view);
  bindTrashTarget(el.side.querySelector('[data-go="trash"]'), view, view.trash);
  bindMainArea(el.main, view);
  // The path bar is drawn again with every render; its folder entries become drop targets each time.
  view.onRender = (entries) => {
    el.path.querySelectorAll('button[data-i]').forEach((button, i) => {
      if (entries[i]?.folderId !== undefined) bindDropTarget(button, entries[i].folderId, view);
    });
  };
}

export function wireView(api) {
  const signal = api.view.signal;
  wireItems(api, signal);
  wireToolbar(api, signal);
  wirePlaces(api, signal);
}
