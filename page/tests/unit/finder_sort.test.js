import { afterEach, describe, expect, it } from 'vitest';
import {
  DEFAULT_SORT,
  SORT_KEY,
  nextSort,
  parseSort,
  sortListing,
  storedSort,
} from '../../src/finder/sort.js';
import {
  createTypeSelect,
  findPrefix,
  isTypedLetter,
  startsWith,
  TYPE_PAUSE_MS,
} from '../../src/finder/type_select.js';
import { followDriveChanges } from '../../src/finder/live.js';
import { notifyDriveChanged, resetDriveEventsForTests } from '../../src/drive_events.js';

const folder = (name, updatedAt) => ({ id: name, name, kind: 'folder', updatedAt });
const file = (name, size, updatedAt, mime) => ({ id: name, name, kind: 'file', size, updatedAt, mime });

// Two folders and four files whose names, dates, sizes and kinds each give another order.
const nodes = [
  file('b.pdf', 300, '2026-03-01T00:00:00Z', 'application/pdf'),
  folder('Zeta', '2026-01-01T00:00:00Z'),
  file('Report 10.txt', 100, '2026-01-05T00:00:00Z', 'text/plain'),
  file('a.png', 200, '2026-02-01T00:00:00Z', 'image/png'),
  folder('Alpha', '2026-06-01T00:00:00Z'),
  file('Report 9.txt', 100, '2026-04-01T00:00:00Z', 'text/plain'),
];

describe('sorting a listing', () => {
  it.each([
    ['name', 'asc', ['Alpha', 'Zeta', 'a.png', 'b.pdf', 'Report 9.txt', 'Report 10.txt']],
    ['name', 'desc', ['Zeta', 'Alpha', 'Report 10.txt', 'Report 9.txt', 'b.pdf', 'a.png']],
    ['modified', 'asc', ['Zeta', 'Alpha', 'Report 10.txt', 'a.png', 'b.pdf', 'Report 9.txt']],
    ['modified', 'desc', ['Alpha', 'Zeta', 'Report 9.txt', 'b.pdf', 'a.png', 'Report 10.txt']],
    // Equal sizes fall back to the name order.
    ['size', 'asc', ['Alpha', 'Zeta', 'Report 9.txt', 'Report 10.txt', 'a.png', 'b.pdf']],
    ['size', 'desc', ['Zeta', 'Alpha', 'b.pdf', 'a.png', 'Report 10.txt', 'Report 9.txt']],
    ['kind', 'asc', ['Alpha', 'Zeta', 'a.png', 'b.pdf', 'Report 9.txt', 'Report 10.txt']],
    ['kind', 'desc', ['Zeta', 'Alpha', 'Report 10.txt', 'Report 9.txt', 'b.pdf', 'a.png']],
  ])('by %s, %s, keeps folders first', (key, dir, names) => {
    const before = nodes.map((n) => n.name);
    expect(sortListing(nodes, { key, dir }).map((n) => n.name)).toEqual(names);
    expect(nodes.map((n) => n.name)).toEqual(before);
  });

  it('keeps a listing of files only, or of folders only, in one run', () => {
    expect(
      sortListing([file('x', 2), file('y', 1)], { key: 'size', dir: 'desc' }).map((n) => n.name),
    ).toEqual(['x', 'y']);
    expect(sortListing([folder('x'), folder('y')], { key: 'name', dir: 'desc' }).map((n) => n.name)).toEqual([
      'y',
      'x',
    ]);
  });

  it.each([
    ['name-asc', { key: 'name', dir: 'asc' }],
    ['size-desc', { key: 'size', dir: 'desc' }],
    ['modified-asc', { key: 'modified', dir: 'asc' }],
    ['kind-desc', { key: 'kind', dir: 'desc' }],
    [null, DEFAULT_SORT],
    ['', DEFAULT_SORT],
    ['size', DEFAULT_SORT],
    ['colour-asc', DEFAULT_SORT],
    ['size-up', DEFAULT_SORT],
    ['size-asc-x', DEFAULT_SORT],
    ['{"key":"size"}', DEFAULT_SORT],
  ])('reads the stored order %j', (text, sort) => {
    expect(parseSort(text)).toEqual(sort);
  });

  afterEach(() => localStorage.clear());
  it('falls back to the name order for a bad stored value', () => {
    localStorage.setItem(SORT_KEY, '<b>size</b>');
    expect(storedSort()).toEqual(DEFAULT_SORT);
  });

  it('turns the direction of the key in use, and starts another ascending', () => {
    expect(nextSort({ key: 'name', dir: 'asc' }, 'name')).toEqual({ key: 'name', dir: 'desc' });
    expect(nextSort({ key: 'name', dir: 'desc' }, 'name')).toEqual({ key: 'name', dir: 'asc' });
    expect(nextSort({ key: 'name', dir: 'desc' }, 'size')).toEqual({ key: 'size', dir: 'asc' });
  });
});

describe('type-to-select', () => {
  const listed = ['Alpha', 'beta', 'Bêta 2', 'Éclair', 'Gamma'].map((name) => ({ name }));

  it.each([
    ['a', 0],
    ['B', 1],
    ['bet', 1],
    ['beta ', 2],
    ['e', 3],
    ['ECL', 3],
    ['g', 4],
    ['x', -1],
  ])('finds %j at %i, case and accents aside', (prefix, index) => {
    expect(findPrefix(listed, prefix)).toBe(index);
  });

  it('never matches an empty prefix', () => {
    expect(startsWith('Alpha', '')).toBe(false);
  });

  it('makes one prefix of letters within the pause, and starts again after it', () => {
    const typed = createTypeSelect();
    expect(typed.type('b', 1000)).toBe('b');
    expect(typed.type('e', 1000 + TYPE_PAUSE_MS)).toBe('be');
    expect(typed.type('a', 1000 + 2 * TYPE_PAUSE_MS + 1)).toBe('a');
  });

  it.each([
    [{ key: 'a' }, true],
    [{ key: 'É' }, true],
    [{ key: '1' }, true],
    [{ key: ' ' }, false],
    [{ key: 'Enter' }, false],
    [{ key: 'a', ctrlKey: true }, false],
    [{ key: 'a', metaKey: true }, false],
    [{ key: 'a', altKey: true }, false],
  ])('takes %j as a typed letter: %s', (event, typed) => {
    expect(isTypedLetter({ ctrlKey: false, metaKey: false, altKey: false, ...event })).toBe(typed);
  });
});

describe('following drive changes', () => {
  afterEach(() => resetDriveEventsForTests());

  it('reloads on every notice, but not for one told in the task that started a load', async () => {
    let loads = 0;
    const controller = new AbortController();
    const live = followDriveChanges(() => (loads += 1), controller.signal);
    notifyDriveChanged();
    expect(loads).toBe(1);
    live.started();
    notifyDriveChanged();
    expect(loads).toBe(1);
    await Promise.resolve();
    notifyDriveChanged();
    expect(loads).toBe(2);
    controller.abort();
    notifyDriveChanged();
    expect(loads).toBe(2);
  });
});
