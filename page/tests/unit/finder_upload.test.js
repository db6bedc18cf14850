import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { uploadFile, DriveError } from '../../src/drive.js';
import { announce } from '../../src/announce.js';
import { showToast } from '../../src/toast.js';
import { notifyDriveChanged } from '../../src/drive_events.js';
import {
  NO_TARGET_MESSAGE,
  progressHeading,
  resetUploadsForTests,
  uploadFiles,
} from '../../src/finder/upload.js';

vi.mock('../../src/drive.js', async (importOriginal) => ({
  ...(await importOriginal()),
  uploadFile: vi.fn(),
}));
vi.mock('../../src/announce.js', () => ({ announce: vi.fn() }));
vi.mock('../../src/toast.js', () => ({ showToast: vi.fn() }));
vi.mock('../../src/drive_events.js', () => ({ notifyDriveChanged: vi.fn() }));

// One record of everything the page says and does, in order, so tests can check the sequence.
let events;
let view;
function makeView() {
  return {
    setHeading: vi.fn((text) => events.push(['heading', text])),
    reload: vi.fn(async () => events.push(['reload'])),
  };
}

const file = (name) => new File(['x'], name);

beforeEach(() => {
  events = [];
  view = makeView();
  announce.mockImplementation((text) => events.push(['announce', text]));
  showToast.mockImplementation((text, bad) => events.push([bad ? 'error' : 'toast', text]));
  notifyDriveChanged.mockImplementation(() => events.push(['notify']));
  // Each upload reports two steps of progress, then succeeds unless its name says otherwise.
  uploadFile.mockImplementation(async (f, parentId, onProgress) => {
    events.push(['upload', f.name, parentId]);
    onProgress(0.35);
    onProgress(1);
    if (f.name.startsWith('bad'))
      throw new DriveError("There isn't enough space in your Drive for this file.", 413);
    return { id: `n-${f.name}`, name: f.name };
  });
});

afterEach(() => {
  resetUploadsForTests();
  vi.clearAllMocks();
});

describe('progressHeading', () => {
  it.each([
    [0, 'Uploading a.txt 0%'],
    [1 / 3, 'Uploading a.txt 33%'],
    [0.355, 'Uploading a.txt 36%'],
    [1, 'Uploading a.txt 100%'],
  ])('fraction %f', (fraction, text) => {
    expect(progressHeading('a.txt', fraction)).toBe(text);
  });
});

describe('uploadFiles', () => {
  it('refuses a location without an upload target and sends nothing', async () => {
    await uploadFiles([file('a.txt')], null, view);
    expect(events).toEqual([['error', NO_TARGET_MESSAGE]]);
    expect(NO_TARGET_MESSAGE).toBe('Open a folder to upload into it.');
    expect(uploadFile).not.toHaveBeenCalled();
  });

  it('uploads one file after another, reports a failed one and goes on, then reloads once', async () => {
    await uploadFiles([file('a.txt'), file('bad.bin'), file('c.png')], { parentId: 'f1' }, view);
    const perFile = (name, outcome) => [
      ['announce', `Uploading ${name}`],
      ['heading', `Uploading ${name} 0%`],
      ['upload', name, 'f1'],
      ['heading', `Uploading ${name} 35%`],
      ['heading', `Uploading ${name} 100%`],
      outcome,
    ];
    expect(events).toEqual([
      ...perFile('a.txt', ['toast', 'Uploaded a.txt']),
      ...perFile('bad.bin', ['error', "bad.bin: There isn't enough space in your Drive for this file."]),
      ...perFile('c.png', ['toast', 'Uploaded c.png']),
      ['reload'],
      ['notify'],
    ]);
  });

  it('runs a second batch only after the first has ended', async () => {
    let release;
    uploadFile.mockImplementationOnce(async (f) => {
      events.push(['upload', f.name]);
      await new Promise((resolve) => {
        release = resolve;
      });
    });
    const first = uploadFiles([file('a.txt')], { parentId: null }, view);
    const second = uploadFiles([file('b.txt')], { parentId: 'f2' }, view);
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    expect(events.filter((e) => e[0] === 'upload')).toEqual([['upload', 'a.txt']]);
    release();
    await first;
    await second;
    const order = events.filter((e) => ['upload', 'reload', 'notify'].includes(e[0])).map((e) => e[0]);
    expect(order).toEqual(['upload', 'reload', 'notify', 'upload', 'reload', 'notify']);
  });

  it('tells the other views even when the reload fails, and later batches still run', async () => {
    view.reload.mockRejectedValueOnce(new Error('listing failed'));
    await uploadFiles([file('a.txt')], { parentId: null }, view);
    await uploadFiles([file('b.txt')], { parentId: null }, view);
    expect(notifyDriveChanged).toHaveBeenCalledTimes(2);
    expect(uploadFile).toHaveBeenCalledTimes(2);
  });

  it('takes a FileList-like object and does nothing for no files', async () => {
    await uploadFiles({ length: 0 }, { parentId: null }, view);
    await uploadFiles(undefined, { parentId: null }, view);
    expect(events).toEqual([]);
    const list = { 0: file('x.txt'), length: 1 };
    await uploadFiles(list, { parentId: null }, view);
    expect(uploadFile).toHaveBeenCalledTimes(1);
    expect(uploadFile.mock.calls[0][0].name).toBe('x.txt');
  });
});
