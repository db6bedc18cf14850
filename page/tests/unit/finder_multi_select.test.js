import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { driveApi } from '../../src/drive.js';
import { showToast } from '../../src/toast.js';
import { createSelection } from '../../src/finder/selection.js';
import { selectionKeyAction } from '../../src/finder/multi_select.js';
import {
  BATCH_CONCURRENCY,
  failureText,
  moveNodes,
  refusedMove,
  runBatch,
  trashNodes,
} from '../../src/finder/batch.js';
import { folderTree } from '../../src/finder/move_dialog.js';
import { isMarked, markForMove } from '../../src/finder/cut_mark.js';

vi.mock('../../src/drive.js', async (importOriginal) => {
  const actual = await importOriginal();
  return {
    ...actual,
    driveApi: { ...actual.driveApi, move: vi.fn(), trash: vi.fn(), restore: vi.fn(), list: vi.fn() },
  };
});
vi.mock('../../src/toast.js', () => ({ showToast: vi.fn() }));
vi.mock('../../src/announce.js', () => ({ announce: vi.fn() }));
vi.mock('../../src/drive_events.js', () => ({ notifyDriveChanged: vi.fn() }));

const node = (id, name = id, kind = 'file') => ({ id, name, kind });
const nodes = (n) => Array.from({ length: n }, (_, i) => node(`n${i}`, `File ${i}`));

describe('the selection', () => {
  let items;
  let selection;
  beforeEach(() => {
    items = nodes(10);
    selection = createSelection(() => items);
  });

  it('keeps a range as positions and gives its ids in listing order', () => {
    selection.only('n2', 2);
    selection.range(2, 5, 'n5');
    expect([selection.size(), selection.active(), selection.anchor()]).toEqual([4, 'n5', 'n2']);
    expect([0, 1, 2, 5, 6].map((i) => selection.hasAt(i))).toEqual([false, false, true, true, false]);
    expect(selection.ids()).toEqual(['n2', 'n3', 'n4', 'n5']);
  });

  it('toggles an item into a range, and the toggled item becomes the anchor', () => {
    selection.range(0, 2, 'n2');
    selection.toggle('n1', 1);
    selection.toggle('n7', 7);
    expect(selection.ids().sort()).toEqual(['n0', 'n2', 'n7']);
    expect([selection.anchor(), selection.anchorHint(), selection.active()]).toEqual(['n7', 7, 'n7']);
  });

  it('stays sound across a new listing that removed items of a range and its anchor', () => {
    selection.only('n3', 3);
    selection.range(3, 8, 'n8');
    const before = items;
    items = before.filter((n) => !['n3', 'n5', 'n8'].includes(n.id));
    const listed = new Set(items.map((n) => n.id));
    selection.retain((id) => listed.has(id));
    expect(selection.ids()).toEqual(['n4', 'n6', 'n7']);
    expect([selection.active(), selection.anchor()]).toEqual([null, null]);
    // The positions of the old listing no longer count in the new one.
    expect(items.map((_, i) => selection.hasAt(i))).toEqual(
      items.map((n) => ['n4', 'n6', 'n7'].includes(n.id)),
    );
  });

  it('selects one item alone again with only()', () => {
    selection.range(0, 9, 'n0');
    selection.only('n4', 4);
    expect([selection.ids(), selection.size()]).toEqual([['n4'], 1]);
    selection.only(null);
    expect([selection.size(), selection.active(), selection.anchor()]).toEqual([0, null, null]);
  });
});

describe('keys for several items', () => {
  const key = (k, mods = {}) => ({ key: k, ...mods });
  it.each([
    [key('a', { ctrlKey: true }), 1, 'all'],
    [key('A', { metaKey: true }), 1, 'all'],
    [key('x', { ctrlKey: true }), 0, 'cut'],
    [key('v', { metaKey: true }), 0, 'paste'],
    [key('ArrowDown', { shiftKey: true }), 1, 'extend'],
    [key('PageUp', { shiftKey: true }), 1, 'extend'],
    [key('Home', { shiftKey: true }), 1, 'extend'],
    [key('Delete'), 2, 'trash'],
    [key('Backspace', { metaKey: true }), 3, 'trash'],
    [key('ContextMenu'), 2, 'menu'],
    [key('F10', { shiftKey: true }), 2, 'menu'],
    // Left to the plain table: one item selected, plain keys, Alt with a key (the window's).
    [key('Delete'), 1, null],
    [key('ArrowDown'), 5, null],
    [key('Backspace'), 5, null],
    [key('ArrowDown', { shiftKey: true, altKey: true }), 5, null],
    [key('ArrowDown', { shiftKey: true, ctrlKey: true }), 5, null],
  ])('%o with %i selected asks for %s', (event, size, action) => {
    expect(selectionKeyAction(event, { size, inTrash: false })).toBe(action);
  });

  it('does nothing with Delete in the Trash', () => {
    expect(selectionKeyAction(key('Delete'), { size: 3, inTrash: true })).toBe('none');
  });
});

describe('batches', () => {
  beforeEach(() => {
    vi.mocked(showToast).mockReset();
  });
  afterEach(() => vi.useRealTimers());

  it('keeps at most BATCH_CONCURRENCY requests on their way and settles every node', async () => {
    let busy = 0;
    let most = 0;
    const call = async (n) => {
      busy += 1;
      most = Math.max(most, busy);
      await new Promise((resolve) => setTimeout(resolve, 0));
      busy -= 1;
      if (n.id === 'n7') throw new Error('refused');
    };
    const { done, failed } = await runBatch(nodes(40), call);
    expect([most, done.length, failed.map((f) => [f.node.id, f.message])]).toEqual([
      BATCH_CONCURRENCY,
      39,
      [['n7', 'refused']],
    ]);
  });

  it('names the first failures and counts the rest, names as text', () => {
    const failed = Array.from({ length: 7 }, (_, i) => ({ node: node(i, `<b>${i}</b>`), message: 'no' }));
    expect(failureText(failed)).toBe(
      ' Not done: “<b>0</b>” (no); “<b>1</b>” (no); “<b>2</b>” (no); “<b>3</b>” (no); “<b>4</b>” (no); and 2 more.',
    );
    expect(failureText([])).toBe('');
  });

  it.each([
    ['a folder into itself', [node('d1', 'Box', 'folder')], 'd1', [], "“Box” can't be moved into itself."],
    [
      'a folder below itself',
      [node('d1', 'Box', 'folder')],
      'd9',
      ['d0', 'd1'],
      "“Box” can't be moved into a folder inside it.",
    ],
    ['a file into a folder', [node('f1')], 'f1x', ['f1'], null],
    ['folders elsewhere', [node('d1', 'Box', 'folder'), node('d2', 'Bin', 'folder')], null, [], null],
  ])('refuses %s', (_name, moved, target, path, reason) => {
    expect(refusedMove(moved, target, path)).toBe(reason);
  });

  it('moves the rest when one is refused and reports that one once, forgetting the moved marks', async () => {
    const moved = [node('a', 'a.txt'), node('b', 'b.txt'), node('c', 'c.txt')];
    markForMove(moved);
    driveApi.move.mockReset().mockImplementation(async (id) => {
      if (id === 'b') throw new Error('An item named "b.txt" already exists in this folder.');
    });
    const onChanged = vi.fn();
    await moveNodes(moved, 'd1', 'Inbox', onChanged);
    expect(driveApi.move.mock.calls.map((c) => c[0]).sort()).toEqual(['a', 'b', 'c']);
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenLastCalledWith(
      'Moved 2 items to Inbox. Not done: “b.txt” (An item named "b.txt" already exists in this folder.).',
      true,
    );
    expect(showToast.mock.calls.filter((c) => c[1] === true)).toHaveLength(1);
    expect(['a', 'b', 'c'].map(isMarked)).toEqual([false, true, false]);
  });

  it('trashes many with one notice whose one Undo restores them all', async () => {
    driveApi.trash.mockReset().mockResolvedValue({});
    driveApi.restore.mockReset().mockResolvedValue({});
    const onChanged = vi.fn();
    await trashNodes(nodes(25), onChanged);
    const [text, bad, undo] = showToast.mock.calls.at(-1);
    expect([text, bad, undo.label, driveApi.trash.mock.calls.length]).toEqual([
      'Moved 25 items to Trash',
      false,
      'Undo',
      25,
    ]);
    await undo.run();
    await vi.waitFor(() => expect(showToast).toHaveBeenLastCalledWith('Restored 25 items', false, undefined));
    expect(driveApi.restore.mock.calls.map((c) => c[0]).sort()).toEqual(
      nodes(25)
        .map((n) => n.id)
        .sort(),
    );
    expect(onChanged).toHaveBeenCalledTimes(2);
  });
});

describe('the Move to… folder list', () => {
  it('lists the folders in tree order without those being moved and what lies inside them', async () => {
    const tree = {
      null: [
        node('d2', 'Beta', 'folder'),
        node('f', 'x.txt'),
        node('d1', 'Alpha 10', 'folder'),
        node('d3', 'Alpha 9', 'folder'),
      ],
      d1: [node('d4', 'Inner', 'folder')],
      d2: [node('d5', 'Hidden', 'folder')],
      d3: [],
      d4: [],
    };
    const list = vi.fn(async (id) => ({ items: tree[String(id)] }));
    const rows = await folderTree(new Set(['d2']), list);
    expect(rows.map((r) => [r.name, r.depth, r.path])).toEqual([
      ['My Drive', 0, []],
      ['Alpha 9', 1, []],
      ['Alpha 10', 1, []],
      ['Inner', 2, ['d1']],
    ]);
    expect(list.mock.calls.map((c) => c[0])).not.toContain('d2');
  });
});
