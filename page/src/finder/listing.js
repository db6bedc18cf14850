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

// A text whose plain code-unit order comes close to compareNodes: folders first, case folded, and each
// run of digits preceded by its length, so that shorter numbers come first. It is only a guess at the
// locale's order, which the sort below then makes exact.
function roughKey(node) {
  const name = String(node.name ?? '').toLowerCase();
  let key = node.kind === 'folder' ? '0' : '1';
  let from = 0;
  for (let i = 0; i < name.length;) {
    const code = name.charCodeAt(i);
    if (code < 48 || code > 57) {
      i += 1;
      continue;
    }
    let end = i + 1;
    while (end < name.length && name.charCodeAt(end) >= 48 && name.charCodeAt(end) <= 57) end += 1;
    key += name.slice(from, i) + String.fromCharCode(48 + Math.min(end - i, 200)) + name.slice(i, end);
    from = end;
    i = end;
  }
  return key + name.slice(from);
}

// Merges the sorted runs src[lo, mid) and src[mid, hi) into dst[lo, hi), the left run first on ties.
function mergeRuns(src, dst, lo, mid, hi, compare) {
  let i = lo;
  let j = mid;
  let out = lo;
  while (i < mid && j < hi) dst[out++] = compare(src[j], src[i]) < 0 ? src[j++] : src[i++];
  while (i < mid) dst[out++] = src[i++];
  while (j < hi) dst[out++] = src[j++];
}

// A stable merge sort that starts from the runs already in order, so that a list that is sorted, or
// nearly so, costs one comparison per item instead of about seventeen for a hundred thousand items.
export function sortRuns(list, compare) {
  const count = list.length;
  let bounds = [0];
  for (let i = 1; i < count; i += 1) if (compare(list[i - 1], list[i]) > 0) bounds.push(i);
  bounds.push(count);
  let src = list;
  let dst = new Array(count);
  while (bounds.length > 2) {
    const merged = [];
    for (let k = 0; k + 1 < bounds.length; k += 2) {
      const lo = bounds[k];
      const mid = bounds[k + 1];
      const hi = k + 2 < bounds.length ? bounds[k + 2] : mid;
      mergeRuns(src, dst, lo, mid, hi, compare);
      merged.push(lo);
    }
    merged.push(count);
    bounds = merged;
    [src, dst] = [dst, src];
  }
  return src === list ? [...list] : src;
}

// The items in the Finder's order. A collator comparison costs far more than comparing two plain texts,
// and a folder may hold a hundred thousand items: they are first put in the order of a cheap key, which
// agrees with the collator nearly everywhere, and the collator then only has to mend what differs.
export function sortNodes(items) {
  const keyed = items.map((node) => ({ key: roughKey(node), node }));
  keyed.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  return sortRuns(
    keyed.map((entry) => entry.node),
    compareNodes,
  );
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
