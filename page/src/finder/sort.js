// The order a Finder view shows its items in: by name (the default), modification date, size or kind,
// ascending or descending, with folders always before files. The order chosen is shared by every view
// and remembered across sessions; changing it only sorts the listing the view already holds.
import { classifyNode } from '../filekinds.js';
import { sortNodes } from './listing.js';

export const SORT_KEY = 'vl-desktop-sort';
export const DEFAULT_SORT = Object.freeze({ key: 'name', dir: 'asc' });

// In the order the header and the menu offer them, with the header's and the menu's labels.
export const SORT_KEYS = [
  { key: 'name', header: 'Name', menu: 'Name' },
  { key: 'modified', header: 'Modified', menu: 'Date Modified' },
  { key: 'size', header: 'Size', menu: 'Size' },
  { key: 'kind', header: 'Kind', menu: 'Kind' },
];

const known = (key) => SORT_KEYS.some((entry) => entry.key === key);

// A stored order reads "{key}-{dir}"; anything else is the default order.
export function parseSort(text) {
  const [key, dir, ...rest] = String(text ?? '').split('-');
  if (rest.length || !known(key) || (dir !== 'asc' && dir !== 'desc')) return DEFAULT_SORT;
  return { key, dir };
}

export function storedSort() {
  try {
    return parseSort(localStorage.getItem(SORT_KEY));
  } catch {
    return DEFAULT_SORT;
  }
}

export function storeSort(sort) {
  try {
    localStorage.setItem(SORT_KEY, `${sort.key}-${sort.dir}`);
  } catch {
    // Storage may be full or refused; the order still applies until the page is left.
  }
}

// A press on the key already in use turns its direction; another key starts ascending.
export function nextSort(current, key) {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: 'asc' };
}

const time = (node) => {
  const at = new Date(node.updatedAt ?? NaN).getTime();
  return Number.isNaN(at) ? -Infinity : at;
};
const size = (node) => (node.kind === 'folder' ? 0 : Number(node.size) || 0);
const kind = (node) => (node.kind === 'folder' ? '' : classifyNode(node));

// Each key's value, compared before the name, which decides between equal values.
const values = { modified: time, size, kind };

function compareValues(a, b) {
  if (typeof a === 'number') return a - b;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Reverses each kind's run of a list that has folders first, keeping the folders first.
function reverseRuns(list) {
  const split = list.findIndex((node) => node.kind !== 'folder');
  const at = split < 0 ? list.length : split;
  return [...list.slice(0, at).reverse(), ...list.slice(at).reverse()];
}

// `nodes` in the order `sort` asks for: a new array, the nodes themselves untouched.
export function sortListing(nodes, sort = DEFAULT_SORT) {
  const value = values[sort.key];
  let sorted;
  if (!value) {
    sorted = sortNodes(nodes);
  } else {
    // Each node's value is taken once; the name order is the tie-break.
    const keyed = sortNodes(nodes).map((node, rank) => ({ node, rank, value: value(node) }));
    keyed.sort((a, b) => {
      const af = a.node.kind === 'folder';
      if (af !== (b.node.kind === 'folder')) return af ? -1 : 1;
      return compareValues(a.value, b.value) || a.rank - b.rank;
    });
    sorted = keyed.map((entry) => entry.node);
  }
  return sort.dir === 'desc' ? reverseRuns(sorted) : sorted;
}
