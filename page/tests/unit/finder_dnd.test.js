import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { driveApi, DriveError } from '../../src/drive.js';
import { uploadFile } from '../../src/drive_upload.js';
import { showToast } from '../../src/toast.js';
import { notifyDriveChanged } from '../../src/drive_events.js';
import { resetUploadsForTests } from '../../src/finder/upload.js';
import { uploadTargetOf } from '../../src/finder/location.js';
import {
  NODE_TYPE,
  bindDropTarget,
  bindItemDrops,
  bindMainArea,
  bindTrashTarget,
  moveNode,
  startNodeDrag,
  targetName,
} from '../../src/finder/dnd.js';
import { bindNodeTarget, draggedIds, moveNodes } from '../../src/finder/drop_target.js';

vi.mock('../../src/drive_upload.js', () => ({ uploadFile: vi.fn() }));
vi.mock('../../src/drive.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, driveApi: { ...actual.driveApi, move: vi.fn() } };
});
vi.mock('../../src/toast.js', () => ({ showToast: vi.fn() }));
vi.mock('../../src/announce.js', () => ({ announce: vi.fn() }));
vi.mock('../../src/drive_events.js', () => ({ notifyDriveChanged: vi.fn() }));

// A drag event as the engine delivers it: the drag data's types, its values and its files.
function dragEvent(type, { node, files, text, relatedTarget } = {}) {
  const data = new Map();
  if (node) data.set(NODE_TYPE, node);
  if (text) data.set('text/plain', text);
  const types = [...data.keys(), ...(files ? ['Files'] : [])];
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', {
    value: { types, files: files ?? [], getData: (t) => data.get(t) ?? '' },
  });
  Object.defineProperty(event, 'relatedTarget', { value: relatedTarget ?? null });
  return event;
}

const file = (name) => new File(['x'], name);

let view;
let controller;
let root;
let main;
let folderEl;
let outside;
let location;

beforeEach(() => {
  document.body.innerHTML = `<div class="finder">
      <nav class="f-side"><button data-go="root">My Drive</button><button data-go="trash">Trash</button></nav>
      <nav class="f-path"><button data-i="0">My Drive</button><button data-i="1">Projects</button></nav>
      <div class="f-main"><div class="f-items"><div class="f-it" data-id="f1"><span class="f-nm">Projects</span></div><div class="f-it" data-id="n1"><span class="f-nm">a.txt</span></div></div></div>
    </div><div class="elsewhere"></div>`;
  root = document.querySelector('.finder');
  main = document.querySelector('.f-main');
  folderEl = document.querySelector('[data-id="f1"]');
  outside = document.querySelector('.elsewhere');
  controller = new AbortController();
  location = { t: 'folder', id: 'f1' };
  const items = document.querySelector('.f-items');
  view = {
    root,
    items,
    cache: new Map([
      ['f1', { id: 'f1', name: 'Projects', kind: 'folder' }],
      ['n1', { id: 'n1', name: 'a.txt', kind: 'file' }],
    ]),
    reload: vi.fn(async () => {}),
    setHeading: vi.fn(),
    location: () => location,
    uploadTarget: () => uploadTargetOf(location),
    nodeOf: (target) => view.cache.get(target.closest('.f-it')?.dataset.id) ?? null,
    signal: controller.signal,
  };
  uploadFile.mockResolvedValue({ id: 'new' });
  driveApi.move.mockResolvedValue({ id: 'n1' });
});

afterEach(() => {
  controller.abort();
  resetUploadsForTests();
  vi.clearAllMocks();
});

describe('dragging an item', () => {
  it('carries the node id, its name and the move effect', () => {
    const set = new Map();
    const event = { dataTransfer: { setData: (t, v) => set.set(t, v), effectAllowed: 'all' } };
    startNodeDrag(event, { id: 'n1', name: 'a.txt' });
    expect(Object.fromEntries(set)).toEqual({ [NODE_TYPE]: 'n1', 'text/plain': 'a.txt' });
    expect(event.dataTransfer.effectAllowed).toBe('move');
  });
});

describe('moving a node', () => {
  it.each([
    ['the root', null, 'My Drive'],
    ['a folder in the cache', 'f1', 'Projects'],
    ['a folder known only from the path bar', 'up', 'folder'],
  ])('names %s', (_name, id, name) => {
    expect(targetName(id, view.cache)).toBe(name);
  });

  it('moves, says where, reloads and tells the other views', async () => {
    await moveNode('n1', 'f1', view);
    expect(driveApi.move).toHaveBeenCalledWith('n1', 'f1');
    expect(showToast).toHaveBeenCalledWith('Moved to Projects');
    expect(view.reload).toHaveBeenCalledTimes(1);
    expect(notifyDriveChanged).toHaveBeenCalledTimes(1);
  });

  it('does nothing for a folder dropped onto itself', async () => {
    await moveNode('f1', 'f1', view);
    expect(driveApi.move).not.toHaveBeenCalled();
    expect(showToast).not.toHaveBeenCalled();
  });

  it('shows a failure with its message alone and changes nothing', async () => {
    driveApi.move.mockRejectedValueOnce(new DriveError("You can't move a folder into itself.", 409));
    await moveNode('f1', 'f2', view);
    expect(showToast).toHaveBeenCalledWith("You can't move a folder into itself.", true);
    expect(view.reload).not.toHaveBeenCalled();
    expect(notifyDriveChanged).not.toHaveBeenCalled();
  });
});

describe('moving several nodes', () => {
  it('moves each, reports each failure once and tells the moves that succeeded once', async () => {
    driveApi.move.mockImplementation(async (id) => {
      if (id === 'bad') throw new DriveError('“<b>bad</b>” is locked.', 409);
      return { id };
    });
    await moveNodes(['n1', 'bad', 'n2', 'f1'], 'f1', view);
    expect(driveApi.move.mock.calls.map(([id]) => id)).toEqual(['n1', 'bad', 'n2']);
    expect(showToast.mock.calls).toEqual([['“<b>bad</b>” is locked.', true], ['Moved 2 items to Projects']]);
    expect(view.reload).toHaveBeenCalledTimes(1);
    expect(notifyDriveChanged).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['one id', 'n1', ['n1']],
    ['a list of ids', '["n1","n2"]', ['n1', 'n2']],
    ['a broken list', '["n1"', []],
    ['nothing', '', []],
  ])('reads %s from the drag', (_name, data, ids) => {
    expect(draggedIds(dragEvent('drop', { node: data || undefined }))).toEqual(ids);
  });
});

// The desktop's folder icons: dragged items only, taken on dragenter as well as dragover (WebKit picks
// the drop target from an accepted dragenter), with the context's own notice.
describe('a target of dragged items alone', () => {
  let icon;
  let context;
  beforeEach(() => {
    icon = document.createElement('button');
    document.body.append(icon);
    context = { cache: new Map(), reload: vi.fn(), signal: controller.signal, movedText: () => 'Moved' };
    bindNodeTarget(icon, 'f9', context);
  });

  it.each(['dragenter', 'dragover'])('takes a dragged item on %s and lights up', (type) => {
    const event = dragEvent(type, { node: 'n1' });
    icon.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(icon.classList.contains('drop-on')).toBe(true);
    icon.dispatchEvent(dragEvent('dragleave'));
    expect(icon.classList.contains('drop-on')).toBe(false);
  });

  it('leaves files from the computer alone', () => {
    const event = dragEvent('dragover', { files: [file('a.txt')] });
    icon.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    icon.dispatchEvent(dragEvent('drop', { files: [file('a.txt')] }));
    expect(uploadFile).not.toHaveBeenCalled();
  });

  it('moves every dragged item into its folder with its own notice', async () => {
    const event = dragEvent('drop', { node: '["n1","n2"]' });
    icon.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(showToast).toHaveBeenCalledWith('Moved'));
    expect(driveApi.move.mock.calls).toEqual([
      ['n1', 'f9'],
      ['n2', 'f9'],
    ]);
    expect(notifyDriveChanged).toHaveBeenCalledTimes(1);
  });
});

// The same rules for a path-bar entry (its own listeners) and a folder item (the item area's listeners):
// `hit` is the element under the pointer, `target` the one that lights up.
describe.each([
  [
    'a path-bar entry',
    () => {
      const entry = document.querySelector('.f-path [data-i="1"]');
      bindDropTarget(entry, 'f1', view);
      return { hit: entry, target: entry };
    },
  ],
  [
    'a folder item',
    () => {
      bindItemDrops(view);
      return { hit: folderEl.querySelector('.f-nm'), target: folderEl };
    },
  ],
])('%s as a drop target', (_name, bind) => {
  let aroundCalls;
  let hit;
  let target;
  beforeEach(() => {
    aroundCalls = [];
    for (const type of ['dragenter', 'dragover', 'drop'])
      root.addEventListener(type, () => aroundCalls.push(type));
    ({ hit, target } = bind());
  });

  it.each([
    ['an item', { node: 'n1' }, true],
    ['files from the computer', { files: [file('a.txt')] }, true],
    ['plain text', { text: 'hello' }, false],
  ])('accepts %s dragged over it: %s', (_kind, data, accepted) => {
    for (const type of ['dragenter', 'dragover']) {
      const event = dragEvent(type, data);
      hit.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(accepted);
    }
    expect(target.classList.contains('drop-on')).toBe(accepted);
    expect(aroundCalls).toEqual(accepted ? [] : ['dragenter', 'dragover']);
    hit.dispatchEvent(dragEvent('dragleave', { ...data, relatedTarget: outside }));
    expect(target.classList.contains('drop-on')).toBe(false);
  });

  it('moves a dropped item into its folder', async () => {
    target.classList.add('drop-on');
    root.classList.add('dropping');
    const event = dragEvent('drop', { node: 'n1', text: 'a.txt' });
    hit.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(aroundCalls).toEqual([]);
    expect(target.classList.contains('drop-on')).toBe(false);
    expect(root.classList.contains('dropping')).toBe(false);
    await vi.waitFor(() => expect(showToast).toHaveBeenCalledWith('Moved to Projects'));
    expect(driveApi.move).toHaveBeenCalledWith('n1', 'f1');
    expect(uploadFile).not.toHaveBeenCalled();
  });

  it('does nothing with the folder dropped onto itself', async () => {
    hit.dispatchEvent(dragEvent('drop', { node: 'f1' }));
    await Promise.resolve();
    expect(driveApi.move).not.toHaveBeenCalled();
    expect(showToast).not.toHaveBeenCalled();
  });

  it('uploads dropped files into its folder, whatever location the view shows', async () => {
    location = { t: 'section', s: 'recent' };
    hit.dispatchEvent(dragEvent('drop', { files: [file('a.txt'), file('b.txt')] }));
    await vi.waitFor(() => expect(view.reload).toHaveBeenCalledTimes(1));
    expect(uploadFile.mock.calls.map(([f, parent]) => [f.name, parent])).toEqual([
      ['a.txt', 'f1'],
      ['b.txt', 'f1'],
    ]);
    expect(aroundCalls).toEqual([]);
  });

  it('stops listening when the view goes away', () => {
    controller.abort();
    const event = dragEvent('dragover', { node: 'n1' });
    hit.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(target.classList.contains('drop-on')).toBe(false);
  });
});

describe('the item area', () => {
  beforeEach(() => bindItemDrops(view));

  it('takes nothing over a file item, so the drag reaches the main area', () => {
    const event = dragEvent('dragover', { node: 'f1' });
    document.querySelector('[data-id="n1"] .f-nm').dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(document.querySelector('.drop-on')).toBeNull();
  });

  it('keeps a folder lit while the pointer moves onto its own name', () => {
    folderEl.dispatchEvent(dragEvent('dragover', { node: 'n1' }));
    folderEl.dispatchEvent(
      dragEvent('dragleave', { node: 'n1', relatedTarget: folderEl.querySelector('.f-nm') }),
    );
    expect(folderEl.classList.contains('drop-on')).toBe(true);
  });
});

describe('the Trash in the sidebar', () => {
  let trashEl;
  let trash;
  beforeEach(() => {
    trashEl = document.querySelector('[data-go="trash"]');
    trash = vi.fn();
    bindTrashTarget(trashEl, view, trash);
  });

  it.each([
    ['an item', { node: 'n1' }, true],
    ['files from the computer', { files: [file('a.txt')] }, false],
  ])('takes %s without a highlight: %s', (_name, data, accepted) => {
    const event = dragEvent('dragover', data);
    trashEl.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(accepted);
    expect(trashEl.classList.contains('drop-on')).toBe(false);
  });

  it.each([
    ['an item of this view', 'n1', { t: 'folder', id: 'f1' }, [{ id: 'n1', name: 'a.txt', kind: 'file' }]],
    ['an item this view never listed', 'other', { t: 'folder', id: 'f1' }, []],
    // Trashed again, its Undo would put it back in My Drive.
    ['nothing while the view shows the Trash', 'n1', { t: 'section', s: 'trash' }, []],
  ])('trashes %s only', (_name, id, shown, trashed) => {
    location = shown;
    trashEl.dispatchEvent(dragEvent('drop', { node: id }));
    expect(trash.mock.calls.map(([node]) => node)).toEqual(trashed);
  });
});

describe('the main area', () => {
  let items;
  beforeEach(() => {
    items = document.querySelector('.f-items');
    bindMainArea(main, view);
  });

  it('shows the overlay while files hover, not while an item does', () => {
    const item = dragEvent('dragover', { node: 'n1' });
    items.dispatchEvent(item);
    expect(item.defaultPrevented).toBe(false);
    expect(root.classList.contains('dropping')).toBe(false);
    const files = dragEvent('dragover', { files: [file('a.txt')] });
    items.dispatchEvent(files);
    expect(files.defaultPrevented).toBe(true);
    expect(root.classList.contains('dropping')).toBe(true);
  });

  it.each([
    ['into one of its own elements', () => folderEl, true],
    ['onto an element outside it', () => outside, false],
    ['out of the window', () => null, false],
  ])('keeps the overlay when the pointer moves %s: %s', (_name, entered, kept) => {
    items.dispatchEvent(dragEvent('dragover', { files: [file('a.txt')] }));
    items.dispatchEvent(dragEvent('dragleave', { files: [file('a.txt')], relatedTarget: entered() }));
    expect(root.classList.contains('dropping')).toBe(kept);
  });

  it.each([
    ['the open folder', { t: 'folder', id: 'f1' }, 'f1'],
    ['the root', { t: 'folder', id: null }, null],
    ['a stack, into the root', { t: 'stack', id: 'pictures' }, null],
  ])('uploads dropped files into %s', async (_name, shown, parent) => {
    location = shown;
    root.classList.add('dropping');
    const event = dragEvent('drop', { files: [file('a.png')] });
    items.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(root.classList.contains('dropping')).toBe(false);
    await vi.waitFor(() => expect(notifyDriveChanged).toHaveBeenCalled());
    expect(uploadFile.mock.calls.map(([f, p]) => [f.name, p])).toEqual([['a.png', parent]]);
    expect(showToast).toHaveBeenCalledWith('Uploaded a.png');
  });

  it.each([
    ['Recent', { t: 'section', s: 'recent' }],
    ['a search', { t: 'search', q: 'beach' }],
  ])('refuses files dropped while %s is shown', async (_name, shown) => {
    location = shown;
    items.dispatchEvent(dragEvent('drop', { files: [file('a.png')] }));
    expect(showToast).toHaveBeenCalledWith('Open a folder to upload into it.', true);
    expect(uploadFile).not.toHaveBeenCalled();
    expect(view.reload).not.toHaveBeenCalled();
  });

  it('does nothing with an item dropped outside a target', () => {
    root.classList.add('dropping');
    const event = dragEvent('drop', { node: 'n1' });
    items.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(root.classList.contains('dropping')).toBe(false);
    expect(driveApi.move).not.toHaveBeenCalled();
    expect(showToast).not.toHaveBeenCalled();
  });
});
