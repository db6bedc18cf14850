// The desktop's calls into the Finder, the viewers and the file actions, gathered in one place so that
// the desktop modules name each of them once.
export { openFinder } from '../finder.js';
export { nodeMenuItems } from '../file_actions.js';
export { setViewerHooks } from '../viewers.js';

export const ROOT = Object.freeze({ t: 'folder', id: null });

export function sectionLocation(s) {
  return { t: 'section', s };
}
