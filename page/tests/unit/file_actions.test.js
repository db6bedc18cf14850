import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../src/drive.js', () => ({
  driveApi: {
    rename: vi.fn(),
    star: vi.fn(),
    trash: vi.fn(),
    restore: vi.fn(),
    mkdir: vi.fn(),
  },
}));
vi.mock('../../src/prompt.js', () => ({ promptText: vi.fn() }));

const { driveApi } = await import('../../src/drive.js');
const { promptText } = await import('../../src/prompt.js');
const { onDriveChanged, resetDriveEventsForTests } = await import('../../src/drive_events.js');
const { resetToastForTests } = await import('../../src/toast.js');
const actions = await import('../../src/file_actions.js');

let changed;
let notified;
const toast = () => document.getElementById('toast');

beforeEach(() => {
  vi.useFakeTimers();
  changed = vi.fn();
  notified = vi.fn();
  onDriveChanged(notified);
  for (const fn of Object.values(driveApi)) fn.mockReset().mockResolvedValue({});
  promptText.mockReset();
});

afterEach(() => {
  resetToastForTests();
  resetDriveEventsForTests();
  vi.useRealTimers();
});

const file = () => ({ id: 'n1', name: 'Plan <b>.pdf', kind: 'file', starred: false });
const folder = () => ({ id: 'f1', name: 'Docs', kind: 'folder', starred: true });

describe('item menu', () => {
  it('offers a file every entry, in order', () => {
    const labels = actions.nodeMenuItems(file(), changed).map((i) => (i.sep ? '-' : i.label));
    expect(labels).toEqual([
      'Open',
      'Open With',
      'Download',
      '-',
      'Rename…',
      'Add to Starred',
      '-',
      'Move to Trash',
    ]);
  });

  it('offers a starred folder no Open With and no Download', () => {
    const labels = actions.nodeMenuItems(folder(), changed).map((i) => (i.sep ? '-' : i.label));
    expect(labels).toEqual(['Open', '-', 'Rename…', 'Remove from Starred', '-', 'Move to Trash']);
  });

  it('offers only Put Back in the Trash', async () => {
    const items = actions.nodeMenuItems(file(), changed, true);
    expect(items.map((i) => i.label)).toEqual(['Put Back']);
    await items[0].run();
    expect(driveApi.restore).toHaveBeenCalledWith('n1');
    expect(toast().textContent).toBe('Restored');
    expect([changed.mock.calls.length, notified.mock.calls.length]).toEqual([1, 1]);
  });
});

describe('actions', () => {
  it.each([
    ['cancelled', null],
    ['unchanged', 'Plan <b>.pdf'],
  ])('a rename %s sends nothing and says nothing', async (_, answer) => {
    promptText.mockResolvedValue(answer);
    await actions.renameNode(file(), changed);
    expect(promptText).toHaveBeenCalledWith('Rename “Plan <b>.pdf”', 'Plan <b>.pdf', 'Rename');
    expect(driveApi.rename).not.toHaveBeenCalled();
    expect(toast()).toBeNull();
    expect(changed).not.toHaveBeenCalled();
  });

  it('renames, reports, reloads and notifies', async () => {
    promptText.mockResolvedValue('New name');
    await actions.renameNode(file(), changed);
    expect(driveApi.rename).toHaveBeenCalledWith('n1', 'New name');
    expect(toast().textContent).toBe('Renamed to New name');
    expect([changed.mock.calls.length, notified.mock.calls.length]).toEqual([1, 1]);
  });

  it('stars without notifying and changes the node object', async () => {
    const node = file();
    await actions.toggleStar(node, changed);
    expect(driveApi.star).toHaveBeenCalledWith('n1', true);
    expect(node.starred).toBe(true);
    expect(toast().textContent).toBe('Added to Starred');
    expect(changed).toHaveBeenCalledTimes(1);
    expect(notified).not.toHaveBeenCalled();
    expect(actions.nodeMenuItems(node, changed).map((i) => i.label)).toContain('Remove from Starred');
    await actions.toggleStar(node, changed);
    expect(node.starred).toBe(false);
    expect(toast().textContent).toBe('Removed from Starred');
  });

  it('moves to Trash with an Undo that restores', async () => {
    await actions.trashNode(file(), changed);
    expect(driveApi.trash).toHaveBeenCalledWith('n1');
    expect(toast().firstChild.textContent).toBe('Moved “Plan <b>.pdf” to Trash');
    expect(toast().className).toBe('toast show act');
    expect([changed.mock.calls.length, notified.mock.calls.length]).toEqual([1, 1]);
    toast().querySelector('button').click();
    await vi.waitFor(() => expect(toast().textContent).toBe('Restored'));
    expect(driveApi.restore).toHaveBeenCalledWith('n1');
    expect([changed.mock.calls.length, notified.mock.calls.length]).toEqual([2, 2]);
  });

  it('names the failed action, changes nothing else', async () => {
    const cases = [
      ['trash', () => actions.trashNode(file(), changed), 'Move to Trash failed: Gone'],
      ['restore', () => actions.restoreNode(file(), changed), 'Restore failed: Gone'],
      ['star', () => actions.toggleStar(file(), changed), 'Star failed: Gone'],
    ];
    for (const [op, run, text] of cases) {
      driveApi[op].mockRejectedValueOnce(new Error('Gone'));
      await run();
      expect(toast().textContent).toBe(text);
      expect(toast().getAttribute('role')).toBe('alert');
    }
    expect(changed).not.toHaveBeenCalled();
    expect(notified).not.toHaveBeenCalled();
  });

  it('reports a failed Undo as Undo', async () => {
    await actions.trashNode(file(), changed);
    driveApi.restore.mockRejectedValueOnce(new Error('No way'));
    toast().querySelector('button').click();
    await vi.waitFor(() => expect(toast().firstChild.textContent).toBe('Undo failed: No way'));
  });

  it('keeps the Undo on its failure, so that it restores once the service is back', async () => {
    await actions.trashNode(file(), changed);
    const away = Object.assign(new Error("Can't reach Velmora Drive. Check your connection."), { status: 0 });
    driveApi.restore.mockRejectedValueOnce(away).mockRejectedValueOnce(away);
    for (let i = 0; i < 2; i += 1) {
      toast().querySelector('button').click();
      await vi.waitFor(() =>
        expect(toast().firstChild.textContent).toBe(
          "Undo failed: Can't reach Velmora Drive. Check your connection.",
        ),
      );
      expect(toast().className).toBe('toast show bad act');
      expect(toast().querySelector('button').textContent).toBe('Undo');
    }
    toast().querySelector('button').click();
    await vi.waitFor(() => expect(toast().textContent).toBe('Restored'));
    expect(driveApi.restore).toHaveBeenCalledTimes(3);
    expect([changed.mock.calls.length, notified.mock.calls.length]).toEqual([2, 2]);
  });

  it('creates a folder under the parent with the prompt\u2019s trimmed answer', async () => {
    promptText.mockResolvedValue('Trip');
    await actions.createFolder('p1', changed);
    expect(promptText).toHaveBeenCalledWith('New folder', 'untitled folder', 'Create');
    expect(driveApi.mkdir).toHaveBeenCalledWith('Trip', 'p1');
    expect(toast().textContent).toBe('Created Trip');
    promptText.mockResolvedValue(null);
    await actions.createFolder(null, changed);
    expect(driveApi.mkdir).toHaveBeenCalledTimes(1);
    driveApi.mkdir.mockRejectedValueOnce(new Error('Name taken'));
    promptText.mockResolvedValue('Trip');
    await actions.createFolder(null, changed);
    expect(toast().textContent).toBe('New folder failed: Name taken');
  });
});
