// Finder windows: the main one ("finder") and further ones ("finder-1", "finder-2", …), each showing
// a fresh Finder view of the location asked for.
import { openWindow } from './windows.js';
import { toolIcons } from './icons.js';
import { createFinderView, disposeFinderView } from './finder/view.js';

export { createFinderView };

export const MAIN_FINDER_ID = 'finder';

// Raised before each use, so that window ids are never reused in a page's life.
let finderCounter = 0;

export function resetFinderForTests() {
  finderCounter = 0;
}

// Opens (or brings forward) the main Finder window, or a new one when `newWindow` is set, and puts a
// new view of `location` into it; a reused window keeps its title and place but gets a fresh history.
export function openFinder(location, newWindow = false) {
  let id = MAIN_FINDER_ID;
  let label = '';
  if (newWindow) {
    finderCounter += 1;
    id = `finder-${finderCounter}`;
    label = `Finder ${finderCounter + 1}`;
  }
  const record = openWindow({
    id,
    title: 'My Drive',
    icon: toolIcons.finder,
    body: document.createElement('div'),
    w: 980,
    h: 600,
    onClose: () => disposeViewsIn(record),
  });
  const body = record.el.querySelector('.win-body');
  disposeViewsIn(record);
  body.replaceChildren(createFinderView(location, (title) => record.title(title), { label }));
}

function disposeViewsIn(record) {
  for (const view of record?.el.querySelectorAll('.win-body > .finder') ?? []) disposeFinderView(view);
}
