// What a Finder view can show and how it names it: locations (a folder, a section, a stack or a
// search), their titles, where new folders and uploads of each go, the sidebar place each one marks,
// the path bar's entries, and the back and forward history. Pure functions over plain records.
import { stacks } from '../filekinds.js';

export const ROOT = Object.freeze({ t: 'folder', id: null });

const sectionTitles = { recent: 'Recent', starred: 'Starred', shared: 'Shared', trash: 'Trash' };

export const folderAt = (id) => ({ t: 'folder', id: id ?? null });
export const sectionAt = (s) => ({ t: 'section', s });
export const stackAt = (id) => ({ t: 'stack', id });
export const searchFor = (q) => ({ t: 'search', q });

export function isRoot(location) {
  return location.t === 'folder' && location.id == null;
}

export function isTrash(location) {
  return location.t === 'section' && location.s === 'trash';
}

// `path` is the last folder listing's path (top-level folder first); empty for anything but a folder.
export function titleOf(location, path = []) {
  switch (location.t) {
    case 'folder':
      return location.id == null ? 'My Drive' : String(path.at(-1)?.name ?? 'My Drive');
    case 'section':
      return sectionTitles[location.s] ?? 'Drive';
    case 'stack':
      return stacks.find((s) => s.id === location.id)?.name ?? 'Stack';
    case 'search':
      return `Search: ${location.q}`;
    default:
      return 'My Drive';
  }
}

// Where new folders and uploads of a location go: { parentId } (null for the root), or null where the
// location has no such place (sections and searches). A stack lists root files, so its files go there.
export function uploadTargetOf(location) {
  if (location?.t === 'folder') return { parentId: location.id ?? null };
  if (location?.t === 'stack') return { parentId: null };
  return null;
}

// The sidebar button a location marks as current, as "go:{name}" or "stack:{id}", or null (sub-folders
// and searches mark nothing).
export function sidebarKeyOf(location) {
  if (isRoot(location)) return 'go:root';
  if (location.t === 'section') return `go:${location.s}`;
  if (location.t === 'stack') return `stack:${location.id}`;
  return null;
}

// The path bar: "My Drive", then one entry per folder of the path for a folder, or one entry naming any
// other location. Each entry carries the location a click goes to and, for folders, the folder id that
// drops into it (undefined for entries that are no folder).
export function pathEntries(location, path = []) {
  const entries = [{ label: 'My Drive', location: ROOT, folderId: null }];
  if (location.t === 'folder') {
    for (const p of location.id == null ? [] : path) {
      entries.push({ label: String(p.name ?? ''), location: folderAt(p.id), folderId: p.id });
    }
  } else {
    entries.push({ label: titleOf(location, path), location, folderId: undefined });
  }
  return entries;
}

// The folder Backspace goes up to: the path's second-to-last entry, or the root when the path holds
// one entry; null at the root and for anything that is not a folder.
export function parentOf(location, path = []) {
  if (location.t !== 'folder' || location.id == null) return null;
  return path.length > 1 ? folderAt(path.at(-2).id) : ROOT;
}

// Back and forward stacks. `go` records the current location unless told not to.
export function createHistory(start) {
  let current = start;
  const back = [];
  const forward = [];
  return {
    get current() {
      return current;
    },
    canBack: () => back.length > 0,
    canForward: () => forward.length > 0,
    go(location, record = true) {
      if (record) {
        back.push(current);
        forward.length = 0;
      }
      current = location;
      return current;
    },
    back() {
      if (!back.length) return null;
      forward.push(current);
      current = back.pop();
      return current;
    },
    forward() {
      if (!forward.length) return null;
      back.push(current);
      current = forward.pop();
      return current;
    },
  };
}
