// The desktop's calls into the Finder, the viewers and the file actions, gathered in one place so that
// the desktop modules name each of them once. Until those modules are part of the page, opening a
// location does nothing and a folder's menu has no item actions.

export function openFinder() {}

export function nodeMenuItems() {
  return [];
}

export function setViewerHooks() {}

export const ROOT = Object.freeze({ t: 'folder', id: null });

export function sectionLocation(s) {
  return { t: 'section', s };
}
