// The desktop's calls into the Finder, the viewers and the file actions, gathered in one place so that
// the desktop modules name each of them once.
// The Finder is a chunk of its own, loaded when the first Finder window opens.
let finderChunk = null;

export function openFinder(location, newWindow = false) {
  finderChunk ??= import('../finder.js').catch((error) => {
    finderChunk = null;
    throw error;
  });
  return finderChunk.then((finder) => finder.openFinder(location, newWindow));
}
export { nodeMenuItems } from '../file_actions.js';
export { setViewerHooks } from '../viewers.js';

export const ROOT = Object.freeze({ t: 'folder', id: null });

export function sectionLocation(s) {
  return { t: 'section', s };
}
