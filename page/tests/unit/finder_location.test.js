import { describe, expect, it } from 'vitest';
import {
  createHistory,
  folderAt,
  parentOf,
  pathEntries,
  ROOT,
  searchFor,
  sectionAt,
  sidebarKeyOf,
  stackAt,
  titleOf,
  uploadTargetOf,
} from '../../src/finder/location.js';
import { keyAction, moveTarget } from '../../src/finder/keys.js';
import { compareNodes, sortNodes, sortRuns } from '../../src/finder/listing.js';

const path = [
  { id: 'a', name: 'Projects' },
  { id: 'b', name: 'Website' },
];

describe('locations', () => {
  it.each([
    ['the root', ROOT, [], 'My Drive', { parentId: null }, 'go:root'],
    ['a sub-folder', folderAt('b'), path, 'Website', { parentId: 'b' }, null],
    ['Recent', sectionAt('recent'), [], 'Recent', null, 'go:recent'],
    ['Trash', sectionAt('trash'), [], 'Trash', null, 'go:trash'],
    ['a known stack', stackAt('pictures'), [], 'Pictures', { parentId: null }, 'stack:pictures'],
    ['an unknown stack', stackAt('nope'), [], 'Stack', { parentId: null }, 'stack:nope'],
    ['a search', searchFor('<b>q</b>'), [], 'Search: <b>q</b>', null, null],
  ])('%s: title, upload target and sidebar place', (_, location, p, title, target, key) => {
    expect(titleOf(location, p)).toBe(title);
    expect(uploadTargetOf(location)).toEqual(target);
    expect(sidebarKeyOf(location)).toBe(key);
  });

  it('builds the path bar for folders and for other locations', () => {
    expect(pathEntries(folderAt('b'), path).map((e) => [e.label, e.folderId])).toEqual([
      ['My Drive', null],
      ['Projects', 'a'],
      ['Website', 'b'],
    ]);
    expect(pathEntries(ROOT, []).map((e) => e.label)).toEqual(['My Drive']);
    const search = pathEntries(searchFor('x'), []);
    expect(search.map((e) => [e.label, e.folderId])).toEqual([
      ['My Drive', null],
      ['Search: x', undefined],
    ]);
    expect(search[1].location).toEqual(searchFor('x'));
  });

  it.each([
    ['the root', ROOT, [], null],
    ['a top-level folder', folderAt('a'), path.slice(0, 1), ROOT],
    ['a nested folder', folderAt('b'), path, folderAt('a')],
    ['a section', sectionAt('recent'), [], null],
  ])('the parent of %s', (_, location, p, parent) => {
    expect(parentOf(location, p)).toEqual(parent);
  });

  it('keeps back and forward stacks', () => {
    const h = createHistory(ROOT);
    expect([h.canBack(), h.canForward()]).toEqual([false, false]);
    h.go(folderAt('a'));
    h.go(sectionAt('recent'));
    expect(h.back()).toEqual(folderAt('a'));
    expect(h.back()).toEqual(ROOT);
    expect(h.back()).toBeNull();
    expect(h.forward()).toEqual(folderAt('a'));
    h.go(searchFor('q'));
    expect(h.canForward()).toBe(false);
    h.go(folderAt('z'), false);
    expect(h.back()).toEqual(folderAt('a'));
  });
});

describe('order', () => {
  it('puts folders first and compares digit runs as numbers', () => {
    const nodes = [
      { name: 'Report 10', kind: 'file' },
      { name: 'b', kind: 'folder' },
      { name: 'Report 9', kind: 'file' },
      { name: 'A', kind: 'folder' },
    ];
    expect(sortNodes(nodes).map((n) => n.name)).toEqual(['A', 'b', 'Report 9', 'Report 10']);
    expect(compareNodes({ name: 'z', kind: 'folder' }, { name: 'a', kind: 'file' })).toBeLessThan(0);
  });

  // Names whose locale order the quick first pass of the sort gets wrong (case, accents, punctuation
  // after letters, leading zeros, other scripts, marks) as well as names it gets right: the result is the
  // collator's order all the same, and the input is left alone.
  const tricky = [
    'report 9',
    'Report 9',
    'Report 10',
    'report10',
    'rèport 2',
    'Résumé',
    'resume',
    'resumes',
    '007 agent',
    '7 agent',
    '07',
    'a~b',
    'a{b',
    'a_b',
    'a-b',
    'a b',
    'ab',
    'Ab',
    'AB',
    'ä',
    'z',
    'Zebra',
    'émile',
    'Émile',
    'Ω omega',
    'ω',
    'שלום',
    '\u202Eevil',
    '\u200Fx',
    '日本',
    '',
    'x'.repeat(300),
    `${'9'.repeat(250)} big`,
    '1e5',
    '1.5',
    '1,5',
    'file (1)',
    'file (10)',
    'file (2)',
    '<b>bold</b>',
    '"quoted"',
  ];
  it('sorts exactly as the collator does, whatever the names', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 16807) % 2147483647;
      return seed / 2147483647;
    };
    const nodes = [];
    for (let i = 0; i < 600; i += 1) {
      const name = `${tricky[Math.floor(random() * tricky.length)]}${random() < 0.5 ? ` ${Math.floor(random() * 1000)}` : ''}`;
      nodes.push({ id: `n${i}`, name, kind: random() < 0.2 ? 'folder' : 'file' });
    }
    const input = [...nodes];
    const sorted = sortNodes(nodes);
    expect(nodes).toEqual(input);
    expect(sorted).toHaveLength(nodes.length);
    expect(new Set(sorted)).toEqual(new Set(nodes));
    for (let i = 1; i < sorted.length; i += 1) {
      expect(
        compareNodes(sorted[i - 1], sorted[i]),
        `${sorted[i - 1].name} | ${sorted[i].name}`,
      ).toBeLessThanOrEqual(0);
    }
    // Nodes of the same kind and name keep their order of arrival.
    const arrival = (n) => nodes.indexOf(n);
    for (let i = 1; i < sorted.length; i += 1) {
      const [a, b] = [sorted[i - 1], sorted[i]];
      if (a.name === b.name && a.kind === b.kind) expect(arrival(a)).toBeLessThan(arrival(b));
    }
  });

  it.each([
    ['an empty list', []],
    ['one item', [5]],
    ['a sorted list', [1, 2, 3, 4, 5, 6]],
    ['a reversed list', [6, 5, 4, 3, 2, 1]],
    ['runs of every length', [3, 4, 1, 9, 9, 2, 8, 0, 7, 7, 5]],
  ])('merges runs stably: %s', (_, values) => {
    const tagged = values.map((v, i) => ({ v, i }));
    const compare = (a, b) => a.v - b.v;
    let compares = 0;
    const out = sortRuns(tagged, (a, b) => {
      compares += 1;
      return compare(a, b);
    });
    expect(out).toEqual([...tagged].sort(compare));
    expect(out).not.toBe(tagged);
    // A list in order costs one comparison per neighbouring pair.
    if (values.every((v, i) => i === 0 || values[i - 1] <= v))
      expect(compares).toBe(Math.max(0, values.length - 1));
  });
});

describe('keys', () => {
  const at = (index, count = 10, columns = 4, pageRows = 3) => ({ index, count, columns, pageRows });
  it.each([
    // key, state, expected
    ['ArrowRight', at(-1), 0],
    ['ArrowUp', at(-1), 0],
    ['ArrowRight', at(3), 4],
    ['ArrowRight', at(9), 9],
    ['ArrowLeft', at(0), 0],
    ['ArrowDown', at(1), 5],
    ['ArrowDown', at(7), 9],
    ['ArrowUp', at(2), 0],
    ['ArrowUp', at(6), 2],
    ['ArrowDown', at(0, 0), -1],
    ['Home', at(7), 0],
    ['Home', at(-1), 0],
    ['End', at(2), 9],
    ['End', at(-1), 9],
    ['End', at(-1, 0), -1],
    ['Home', at(-1, 0), -1],
    // One screen of rows: three rows of four in the grid, keeping the column.
    ['PageDown', at(1, 100), 13],
    ['PageDown', at(90, 100), 99],
    ['PageDown', at(-1, 100), 0],
    ['PageUp', at(50, 100), 38],
    ['PageUp', at(5, 100), 0],
    ['PageDown', at(4, 100_000, 1, 17), 21],
    ['PageUp', at(99_999, 100_000, 1, 17), 99_982],
  ])('%s with %o selects %d', (key, state, expected) => {
    expect(moveTarget(key, state)).toBe(expected);
    const action = keyAction({ key }, { ...state, hasParent: false });
    expect(action).toEqual({ do: expected >= 0 ? 'select' : 'none', index: expected, prevent: true });
  });

  const state = (index, hasParent = false, inTrash = false) => ({
    index,
    count: 5,
    columns: 1,
    pageRows: 4,
    hasParent,
    inTrash,
  });
  it.each([
    [{ key: 'Enter' }, state(2), 'open'],
    [{ key: 'Enter' }, state(-1), null],
    [{ key: ' ' }, state(-1), 'preview'],
    [{ key: 'Backspace' }, state(-1, true), 'up'],
    [{ key: 'Backspace' }, state(-1, false), 'none'],
    [{ key: 'Backspace', metaKey: true }, state(1), 'trash'],
    [{ key: 'Backspace', metaKey: true }, state(-1), null],
    [{ key: 'Delete' }, state(0), 'trash'],
    [{ key: 'Delete' }, state(-1), null],
    // In the Trash an item can only be put back: the trashing keys are taken and do nothing.
    [{ key: 'Delete' }, state(0, false, true), 'none'],
    [{ key: 'Backspace', metaKey: true }, state(0, false, true), 'none'],
    [{ key: 'Delete' }, state(-1, false, true), null],
    [{ key: 'ContextMenu' }, state(0), 'menu'],
    [{ key: 'ContextMenu' }, state(-1), null],
    [{ key: 'F10', shiftKey: true }, state(0), 'menu'],
    [{ key: 'F10', shiftKey: true }, state(-1), null],
    [{ key: 'F10' }, state(0), null],
    [{ key: 'F2' }, state(1), 'rename'],
    [{ key: 'F2' }, state(-1), null],
    [{ key: 'F2' }, state(0, false, true), null],
    // Letters are left to type-to-select.
    [{ key: 'a' }, state(0), null],
  ])('%o with %o', (event, s, expected) => {
    const action = keyAction(event, s);
    expect(action?.do ?? null).toBe(expected);
    if (action) expect(action.prevent).toBe(true);
  });
});
