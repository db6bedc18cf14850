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
import { arrowTarget, keyAction } from '../../src/finder/keys.js';
import { compareNodes, sortNodes } from '../../src/finder/listing.js';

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
});

describe('keys', () => {
  it.each([
    // key, index, count, columns, expected
    ['ArrowRight', -1, 10, 4, 0],
    ['ArrowUp', -1, 10, 4, 0],
    ['ArrowRight', 3, 10, 4, 4],
    ['ArrowRight', 9, 10, 4, 9],
    ['ArrowLeft', 0, 10, 4, 0],
    ['ArrowDown', 1, 10, 4, 5],
    ['ArrowDown', 7, 10, 4, 9],
    ['ArrowUp', 2, 10, 4, 0],
    ['ArrowUp', 6, 10, 4, 2],
    ['ArrowDown', 0, 0, 4, -1],
  ])('%s from %d of %d in %d columns selects %d', (key, index, count, columns, expected) => {
    expect(arrowTarget(key, index, count, columns)).toBe(expected);
  });

  const state = (index, hasParent = false, inTrash = false) => ({
    index,
    count: 5,
    columns: 1,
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
    [{ key: 'a' }, state(0), null],
  ])('%o with %o', (event, s, expected) => {
    const action = keyAction(event, s);
    expect(action?.do ?? null).toBe(expected);
    if (action) expect(action.prevent).toBe(true);
  });
});
