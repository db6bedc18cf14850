import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DriveError } from '../../src/drive.js';
import { uploadFile } from '../../src/drive_upload.js';
import { announce } from '../../src/announce.js';
import { showToast } from '../../src/toast.js';
import { notifyDriveChanged } from '../../src/drive_events.js';
import {
  NO_TARGET_MESSAGE,
  cancelledText,
  resetUploadsForTests,
  uploadFiles,
} from '../../src/finder/upload.js';
import {
  HEADING_EVERY_MS,
  headingPacer,
  progressHeading,
  progressMeter,
  timeLeft,
} from '../../src/finder/upload_progress.js';

vi.mock('../../src/drive_upload.js', () => ({ uploadFile: vi.fn() }));
vi.mock('../../src/announce.js', () => ({ announce: vi.fn() }));
vi.mock('../../src/toast.js', () => ({ showToast: vi.fn() }));
vi.mock('../../src/drive_events.js', () => ({ notifyDriveChanged: vi.fn() }));

// One record of everything the page says and does, in order, so tests can check the sequence.
let events;
let view;
let cancel;
let toastActions;
function makeView() {
  return {
    setHeading: vi.fn((text) => events.push(['heading', text])),
    setUploadCancel: vi.fn((run) => {
      cancel = run;
      events.push(['cancel button', Boolean(run)]);
    }),
    reload: vi.fn(async () => events.push(['reload'])),
  };
}

const file = (name, size = 1) => ({ name, size });
const offline = () =>
  Object.assign(new DriveError("Can't reach Velmora Drive. Check your connection.", 0), {
    retry: { id: 'up' },
  });

beforeEach(() => {
  events = [];
  toastActions = [];
  view = makeView();
  announce.mockImplementation((text) => events.push(['announce', text]));
  showToast.mockImplementation((text, bad, action) => {
    events.push([bad ? 'error' : 'toast', text, ...(action ? [action.label] : [])]);
    if (action) toastActions.push(action);
  });
  notifyDriveChanged.mockImplementation(() => events.push(['notify']));
  // Each upload reports two steps of progress, then succeeds unless its name says otherwise; the
  // service names a stored "clash.txt" "clash (1).txt".
  uploadFile.mockImplementation(async (f, parentId, onProgress) => {
    events.push(['upload', f.name, parentId]);
    onProgress(0.35);
    onProgress(1);
    if (f.name.startsWith('bad'))
      throw new DriveError("There isn't enough space in your Drive for this file.", 413);
    if (f.name.startsWith('offline')) throw offline();
    return { id: `n-${f.name}`, name: f.name === 'clash.txt' ? 'clash (1).txt' : f.name };
  });
});

afterEach(() => {
  resetUploadsForTests();
  vi.clearAllMocks();
});

describe('the heading', () => {
  it.each([
    [0, '', 'Uploading a.txt 0%'],
    [1 / 3, '', 'Uploading a.txt 33%'],
    [0.4, '1 min left', 'Uploading a.txt 40% · 1 min left'],
    [1, '', 'Uploading a.txt 100%'],
  ])('at %f with %j left', (fraction, left, text) => {
    expect(progressHeading('a.txt', fraction, left)).toBe(text);
  });

  it.each([
    [0.2, '1 s left'],
    [40.1, '41 s left'],
    [59, '59 s left'],
    [60, '1 min left'],
    [100, '2 min left'],
    [3600, '60 min left'],
  ])('%f seconds read %j', (seconds, text) => {
    expect(timeLeft(seconds)).toBe(text);
  });

  it('tells a large file how long it should still take, from the pace since its start', () => {
    let now = 0;
    const size = 250 * 1048576;
    const heading = progressMeter(size, { now: () => now });
    // 10% in 6 s leaves 54 s.
    now = 6000;
    expect(heading('big.bin', 0.1)).toBe('Uploading big.bin 10% · 54 s left');
    now = 30000;
    expect(heading('big.bin', 0.5)).toBe('Uploading big.bin 50% · 30 s left');
    // Slower from here: 60% in 240 s leaves 40% for 160 s.
    now = 240000;
    expect(heading('big.bin', 0.6)).toBe('Uploading big.bin 60% · 3 min left');
    now = 240100;
    expect(heading('big.bin', 1)).toBe('Uploading big.bin 100%');
  });

  it('takes the pace of a retried upload from its first share, which may be the chunks already held', () => {
    let now = 0;
    const heading = progressMeter(200 * 1048576, { resumed: true, now: () => now });
    now = 100;
    expect(heading('big.bin', 0.5)).toBe('Uploading big.bin 50%');
    // 10% in 10 s from there leaves 40 s.
    now = 10100;
    expect(heading('big.bin', 0.6)).toBe('Uploading big.bin 60% · 40 s left');
  });

  it('gives a file of up to 100 MiB no estimate', () => {
    let now = 0;
    const heading = progressMeter(104857600, { now: () => now });
    now = 1000;
    expect(heading('a.bin', 0.25)).toBe('Uploading a.bin 25%');
  });

  it('shows at most two headings a second, the newest one after the wait, and the first and last at once', () => {
    vi.useFakeTimers();
    try {
      const shown = [];
      const heading = headingPacer((text) => shown.push(text), { now: () => Date.now() });
      heading.show('0%', true);
      heading.show('10%');
      heading.show('20%');
      expect(shown).toEqual(['0%']);
      vi.advanceTimersByTime(HEADING_EVERY_MS);
      expect(shown).toEqual(['0%', '20%']);
      heading.show('30%');
      heading.show('100%', true);
      vi.advanceTimersByTime(HEADING_EVERY_MS);
      expect(shown).toEqual(['0%', '20%', '100%']);
      heading.show('5%', true);
      heading.show('6%');
      heading.stop();
      vi.advanceTimersByTime(HEADING_EVERY_MS);
      expect(shown).toEqual(['0%', '20%', '100%', '5%']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('uploadFiles', () => {
  it('refuses a location without an upload target and sends nothing', async () => {
    await uploadFiles([file('a.txt')], null, view);
    expect(events).toEqual([['error', NO_TARGET_MESSAGE]]);
    expect(NO_TARGET_MESSAGE).toBe('Open a folder to upload into it.');
    expect(uploadFile).not.toHaveBeenCalled();
  });

  it('uploads one file after another beside a Cancel button, names each stored node, reports a failure, then reloads once', async () => {
    await uploadFiles([file('clash.txt'), file('bad.bin'), file('c.png')], { parentId: 'f1' }, view);
    const perFile = (name, outcome) => [
      ['announce', `Uploading ${name}`],
      ['heading', `Uploading ${name} 0%`],
      ['upload', name, 'f1'],
      // 35% came too soon after 0% to be shown; the end is shown at once.
      ['heading', `Uploading ${name} 100%`],
      outcome,
    ];
    const full = "bad.bin: There isn't enough space in your Drive for this file.";
    expect(events).toEqual([
      ['cancel button', true],
      ...perFile('clash.txt', ['toast', 'Uploaded clash (1).txt']),
      ...perFile('bad.bin', ['error', full]),
      ...perFile('c.png', ['toast', 'Uploaded c.png']),
      ['cancel button', false],
      ['heading', null],
      // The failure is the batch's last word, as c.png's notice covered it.
      ['error', full],
      ['reload'],
      ['notify'],
    ]);
  });

  it('offers Retry for a failure another try may mend, and the retry goes on with that upload', async () => {
    await uploadFiles([file('offline.txt')], { parentId: 'f1' }, view);
    expect(events.filter((e) => e[0] === 'error')).toEqual([
      ['error', "offline.txt: Can't reach Velmora Drive. Check your connection.", 'Retry'],
    ]);
    // Nothing was stored: the heading ended, the view reloaded, and nobody else was told.
    expect(events.slice(-3)).toEqual([['cancel button', false], ['heading', null], ['reload']]);
    expect(notifyDriveChanged).not.toHaveBeenCalled();
    uploadFile.mockImplementationOnce(async (f, parentId, onProgress, options) => {
      events.push(['retry', f.name, parentId, options.retry]);
      return { id: 'n', name: f.name };
    });
    events = [];
    toastActions[0].run();
    await vi.waitFor(() => expect(notifyDriveChanged).toHaveBeenCalled());
    expect(events).toContainEqual(['retry', 'offline.txt', 'f1', { id: 'up' }]);
    expect(events).toContainEqual(['toast', 'Uploaded offline.txt']);
  });

  it('ends with one notice naming every failed file, with Retry for those that may succeed', async () => {
    await uploadFiles(
      [file('offline-1.txt'), file('bad.bin'), file('offline-2.txt'), file('ok.txt')],
      { parentId: null },
      view,
    );
    expect(events.filter((e) => e[0] === 'error').at(-1)).toEqual([
      'error',
      "Couldn't upload offline-1.txt, bad.bin and offline-2.txt.",
      'Retry',
    ]);
    uploadFile.mockClear();
    toastActions.at(-1).run();
    await vi.waitFor(() => expect(uploadFile).toHaveBeenCalledTimes(2));
    expect(uploadFile.mock.calls.map(([f]) => f.name)).toEqual(['offline-1.txt', 'offline-2.txt']);
  });

  it('Cancel stops the running file, starts none of the rest, reloads once and says what was stored', async () => {
    uploadFile.mockImplementation(async (f, parentId, onProgress, { signal }) => {
      events.push(['upload', f.name]);
      if (f.name === 'b.bin') {
        cancel();
        expect(signal.aborted).toBe(true);
        throw new DOMException('Upload cancelled', 'AbortError');
      }
      return { id: 'n', name: f.name };
    });
    await uploadFiles([file('a.txt'), file('b.bin'), file('c.txt'), file('d.txt')], { parentId: null }, view);
    expect(events.filter((e) => e[0] === 'upload')).toEqual([
      ['upload', 'a.txt'],
      ['upload', 'b.bin'],
    ]);
    expect(events.slice(-5)).toEqual([
      ['cancel button', false],
      ['heading', null],
      ['toast', 'Upload cancelled. Uploaded a.txt. Not uploaded: b.bin, c.txt and d.txt.'],
      ['reload'],
      ['notify'],
    ]);
  });

  it('Cancel while the last file is committed changes nothing: it is stored and announced as usual', async () => {
    uploadFile.mockImplementation(async (f) => {
      cancel();
      return { id: 'n', name: f.name };
    });
    await uploadFiles([file('last.txt')], { parentId: null }, view);
    expect(events.filter((e) => e[0] === 'toast')).toEqual([['toast', 'Uploaded last.txt']]);
    expect(notifyDriveChanged).toHaveBeenCalledOnce();
  });

  it.each([
    [[], ['a'], 'Upload cancelled. Not uploaded: a.'],
    [['a'], ['b', 'c'], 'Upload cancelled. Uploaded a. Not uploaded: b and c.'],
  ])('the cancel notice for %j stored and %j left', (uploaded, notUploaded, text) => {
    expect(cancelledText(uploaded, notUploaded)).toBe(text);
  });

  it('runs a second batch only after the first has ended', async () => {
    let release;
    uploadFile.mockImplementationOnce(async (f) => {
      events.push(['upload', f.name]);
      await new Promise((resolve) => {
        release = resolve;
      });
      return { id: 'n', name: f.name };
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
    await uploadFiles({ 0: file('x.txt'), length: 1 }, { parentId: null }, view);
    expect(uploadFile).toHaveBeenCalledTimes(1);
    expect(uploadFile.mock.calls[0][0].name).toBe('x.txt');
  });
});
