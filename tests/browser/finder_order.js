// The Finder's sort orders as the browser and host tests check them: the rows a view shows, and whether
// they stand in the order of a key and a direction.
import { expect } from 'vitest';

// Each press of a header button, from the name order: a new key sorts by it ascending, a second press
// of it turns it round.
export const SORT_STEPS = [
  ['name', 'desc'],
  ['modified', 'asc'],
  ['modified', 'desc'],
  ['size', 'asc'],
  ['size', 'desc'],
  ['kind', 'asc'],
  ['kind', 'desc'],
  ['name', 'asc'],
];

// Runs in the page: the items of the view as shown, in order, with what each key compares: the name,
// whether it is a folder, its kind as the list shows it, and its size and date from `nodes`.
export function shownRowsInPage(viewSelector, nodes) {
  const byId = new Map(nodes.map((n) => [String(n.id), n]));
  // The engine's own locale order of the names, which the system's language decides.
  const collator = new Intl.Collator(undefined, { numeric: true });
  const ranks = new Map(
    [...nodes].sort((a, b) => collator.compare(a.name, b.name)).map((n, i) => [String(n.id), i]),
  );
  return [...document.querySelectorAll(`${viewSelector} .f-it`)]
    .sort((a, b) => Number(a.getAttribute('aria-posinset')) - Number(b.getAttribute('aria-posinset')))
    .map((e) => {
      const node = byId.get(e.dataset.id);
      return {
        name: node.name,
        rank: ranks.get(e.dataset.id),
        folder: node.kind === 'folder',
        kind: e.querySelector('.f-kd')?.textContent ?? '',
        size: node.kind === 'folder' ? 0 : node.size,
        modified: Date.parse(node.updatedAt),
      };
    });
}

const compareValue = {
  name: () => 0,
  modified: (a, b) => a.modified - b.modified,
  size: (a, b) => a.size - b.size,
  kind: (a, b) => (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0),
};

// Whether `rows` stand in the order of `key` and `dir`: folders first, then the key's value, then the
// name; a descending order is the ascending one turned round within folders and within files.
export function expectOrder(rows, key, dir, count) {
  expect(rows).toHaveLength(count);
  for (let i = 1; i < rows.length; i += 1) {
    const [a, b] = [rows[i - 1], rows[i]];
    expect(a.folder || !b.folder, `folders first at ${b.name}`).toBe(true);
    if (a.folder !== b.folder) continue;
    const order = compareValue[key](a, b) || a.rank - b.rank;
    expect(dir === 'asc' ? order < 0 : order > 0, `${a.name} before ${b.name} by ${key} ${dir}`).toBe(true);
  }
  expect(new Set(rows.map((r) => r.folder)).size, 'folders and files both listed').toBe(2);
}
