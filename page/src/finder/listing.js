// Fetching what a location lists, and the order the Finder shows it in.
import { driveApi } from '../drive.js';
import { classifyNode, stackOf } from '../filekinds.js';

// One collator for every comparison: building one per call would cost more than the sort itself.
let collator = null;

function compareNames(a, b) {
  collator ??= new Intl.Collator(undefined, { numeric: true });
  return collator.compare(String(a.name ?? ''), String(b.name ?? ''));
}

// Folders first; within each kind the user's locale order with digit runs compared as numbers, so that
// "Report 9" comes before "Report 10".
export function compareNodes(a, b) {
  const af = a.kind === 'folder';
  const bf = b.kind === 'folder';
  if (af !== bf) return af ? -1 : 1;
  return compareNames(a, b);
}

export function sortNodes(items) {
  return [...items].sort(compareNodes);
}

function itemsOf(response) {
  return Array.isArray(response?.items) ? response.items : [];
}

// Resolves to { items, path } (path only for folders); rejects with the drive client's error.
export async function fetchLocation(location) {
  switch (location.t) {
    case 'folder': {
      const response = await driveApi.list(location.id ?? null);
      return { items: itemsOf(response), path: Array.isArray(response?.path) ? response.path : [] };
    }
    case 'stack': {
      // A stack holds only the files lying directly in the root.
      const response = await driveApi.list(null);
      const items = itemsOf(response).filter(
        (n) => n.kind === 'file' && stackOf(classifyNode(n)) === location.id,
      );
      return { items, path: [] };
    }
    case 'section':
      return { items: itemsOf(await driveApi.section(location.s)), path: [] };
    case 'search':
      return { items: itemsOf(await driveApi.search(location.q)), path: [] };
    default:
      return { items: [], path: [] };
  }
}
