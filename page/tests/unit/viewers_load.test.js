import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DriveError, UNREACHABLE_MESSAGE, driveApi } from '../../src/drive.js';
import { closeAllWindows, listWindows, resetWindowsForTests } from '../../src/windows.js';
import { notifySessionChange, resetSessionForTests } from '../../src/session.js';
import { resetToastForTests } from '../../src/toast.js';
import { resetDownloadsForTests } from '../../src/viewers/download.js';
import {
  downloadNode,
  loadViewer,
  openNode,
  openViewer,
  resetViewersForTests,
  setViewerHooks,
} from '../../src/viewers.js';
import { VIEWER_LIMIT_BYTES } from '../../src/viewers/info.js';
import { TEXT_LIMIT, decodeText } from '../../src/viewers/text.js';
import { zipRows, zipTable } from '../../src/viewers/zip.js';
import { pageWidth } from '../../src/viewers/pdf.js';

vi.mock('../../src/drive.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, driveApi: { blob: vi.fn(), download: vi.fn() } };
});

const file = (name, extra = {}) => ({ id: 'n1', name, kind: 'file', mime: null, size: 12, ...extra });

// Object URLs as the engine makes them, counted so that every test can check the balance.
let urls;
beforeEach(() => {
  urls = { made: [], revoked: [] };
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:test/${urls.made.length}`;
    urls.made.push({ url, type: blob.type });
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => urls.revoked.push(url));
  document.body.innerHTML = '<div id="wins"></div>';
  resetWindowsForTests();
});

afterEach(() => {
  resetViewersForTests();
  resetDownloadsForTests();
  resetWindowsForTests();
  resetSessionForTests();
  resetToastForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
  driveApi.blob.mockReset();
  driveApi.download.mockReset();
});

function area() {
  const el = document.createElement('div');
  document.body.append(el);
  return el;
}

// A fetch that the test settles when it wants to.
function deferredBlob() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  driveApi.blob.mockReturnValueOnce(promise);
  return { resolve, reject };
}

describe('File Info', () => {
  it.each([
    [{ mime: 'application/x-thing', size: 2048 }, 'application/x-thing · 2.0 KB'],
    [{ mime: null, size: 0 }, 'File · —'],
    [{ mime: '', size: 5 }, 'File · 5 B'],
  ])('shows the card for %j without the network', async (extra, line) => {
    const el = area();
    await loadViewer(file('backup <1>.vlmr', extra), 'info', el);
    expect(driveApi.blob).not.toHaveBeenCalled();
    const card = el.querySelector('.launch');
    expect(card.querySelector('svg.ico').getAttribute('width')).toBe('96');
    expect(card.querySelector('h3').textContent).toBe('backup <1>.vlmr');
    expect(card.querySelectorAll('p')[0].textContent).toBe(line);
    expect(card.querySelector('p.fine').textContent).toBe(
      "There's no built-in viewer for this type yet. Download it to open it on your computer.",
    );
  });

  it('stands in for any viewer when the file is larger than the limit, with a Download button', async () => {
    const el = area();
    driveApi.download.mockResolvedValue(new Blob(['x']));
    await loadViewer(file('huge.pdf', { size: VIEWER_LIMIT_BYTES + 1 }), 'pdf', el);
    expect(driveApi.blob).not.toHaveBeenCalled();
    expect(el.querySelector('p.fine').textContent).toMatch(/too large to show here/);
    el.querySelector('button.vw-dl2').click();
    await vi.waitFor(() => expect(driveApi.download).toHaveBeenCalledWith('n1'));
  });

  it('falls back to the card when the fetched content is larger than the listing said', async () => {
    const el = area();
    const blob = new Blob(['x']);
    Object.defineProperty(blob, 'size', { value: VIEWER_LIMIT_BYTES + 1 });
    driveApi.blob.mockResolvedValue(blob);
    await loadViewer(file('notes.txt'), 'text', el);
    expect(el.querySelector('.launch p.fine').textContent).toMatch(/too large/);
    expect(el.querySelector('pre')).toBeNull();
  });
});

describe('failures', () => {
  it.each(['preview', 'media', 'pdf', 'document', 'text', 'zip'])(
    'the %s viewer shows the drive message as an alert',
    async (kind) => {
      const el = area();
      driveApi.blob.mockRejectedValue(new DriveError(UNREACHABLE_MESSAGE, 0));
      await loadViewer(file('a <b>.bin'), kind, el);
      const p = el.querySelector('p.f-empty[role="alert"]');
      expect(p.textContent).toBe(`Couldn't open a <b>.bin: ${UNREACHABLE_MESSAGE}`);
      expect(el.children).toHaveLength(1);
    },
  );

  it('shows a library error the same way', async () => {
    const el = area();
    driveApi.blob.mockResolvedValue(new Blob(['not a zip']));
    await loadViewer(file('broken.zip'), 'zip', el);
    expect(el.querySelector('[role="alert"]').textContent).toMatch(/^Couldn't open broken\.zip: ./);
  });

  it('says a document of another extension cannot be shown', async () => {
    const el = area();
    driveApi.blob.mockResolvedValue(new Blob(['x']));
    await loadViewer(file('deck.key'), 'document', el);
    expect(el.querySelector('p.f-empty').textContent).toBe("This file can't be shown here.");
    expect(el.querySelector('[role="alert"]')).toBeNull();
  });
});

describe('text', () => {
  it('shows the text decoded as UTF-8', async () => {
    const el = area();
    driveApi.blob.mockResolvedValue(new Blob(['Grüße <b>\n']));
    await loadViewer(file('a.txt'), 'text', el);
    expect(el.querySelector('pre.vw-txt').textContent).toBe('Grüße <b>\n');
    expect(el.querySelector('b')).toBeNull();
  });

  it.each([
    ['ASCII', 'a'],
    ['three-byte characters', '€'],
    ['four-byte characters (two code units each)', '😀'],
  ])('cuts %s after the first TEXT_LIMIT code units', (_name, unit) => {
    const text = unit.repeat(Math.ceil((TEXT_LIMIT + 10) / unit.length));
    const bytes = new TextEncoder().encode(text);
    const slice = bytes.slice(0, TEXT_LIMIT * 3 + 4);
    expect(decodeText(slice)).toBe(text.slice(0, TEXT_LIMIT));
  });
});

describe('zip listing', () => {
  const files = {
    'photos/': { name: 'photos/', dir: true, date: new Date(2024, 0, 2), _data: { uncompressedSize: 0 } },
    'photos/empty.txt': { name: 'photos/empty.txt', dir: false, date: new Date(2024, 0, 2), _data: {} },
    'photos/<x>.png': { name: 'photos/<x>.png', dir: false, date: null, _data: { uncompressedSize: 2048 } },
  };

  it('lists folders with the folder sign, sizes from the uncompressed size and a dash for 0', () => {
    const rows = zipRows(files);
    expect(rows).toEqual([
      { name: '📁 photos/', modified: new Date(2024, 0, 2).toLocaleDateString(), size: '—' },
      { name: 'photos/empty.txt', modified: new Date(2024, 0, 2).toLocaleDateString(), size: '—' },
      { name: 'photos/<x>.png', modified: '', size: '2.0 KB' },
    ]);
    const table = zipTable('Old <Photos>.zip', rows);
    expect(table.className).toBe('vw-tbl');
    expect(table.querySelector('caption.sr').textContent).toBe('Contents of Old <Photos>.zip');
    expect([...table.querySelectorAll('th')].map((th) => [th.textContent, th.getAttribute('scope')])).toEqual(
      [
        ['Name', 'col'],
        ['Modified', 'col'],
        ['Size', 'col'],
      ],
    );
    expect(table.querySelectorAll('tbody tr')).toHaveLength(3);
    expect(table.querySelector('tbody tr:last-child td').textContent).toBe('photos/<x>.png');
  });
});

describe('PDF page width', () => {
  it.each([
    [980, 948],
    [1200, 1000],
    [0, 1],
  ])('an area %i px wide draws pages %i px wide', (client, width) => {
    expect(pageWidth(client)).toBe(width);
  });
});

describe('stale loads', () => {
  it('lets only the newest load of an area write into it', async () => {
    const el = area();
    const first = deferredBlob();
    const second = deferredBlob();
    const a = loadViewer(file('a.txt'), 'text', el);
    const b = loadViewer(file('a.txt'), 'text', el);
    second.resolve(new Blob(['second']));
    await b;
    first.resolve(new Blob(['first']));
    await a;
    expect(el.textContent).toBe('second');
  });

  it('drops the failure of a superseded load', async () => {
    const el = area();
    const first = deferredBlob();
    driveApi.blob.mockResolvedValueOnce(new Blob(['fresh']));
    const a = loadViewer(file('a.txt'), 'text', el);
    await loadViewer(file('a.txt'), 'text', el);
    first.reject(new DriveError('late', 0));
    await a;
    expect(el.textContent).toBe('fresh');
  });

  it('revokes the object URL of a picture when the area is loaded again', async () => {
    const el = area();
    driveApi.blob.mockResolvedValue(new Blob(['png'], { type: 'text/html' }));
    await loadViewer(file('a.png'), 'preview', el);
    const img = el.querySelector('img.vw-img');
    expect(img.getAttribute('src')).toBe('blob:test/0');
    expect(img.alt).toBe('a.png');
    expect(urls.made[0].type).toBe('image/png');
    await loadViewer(file('a.png'), 'preview', el);
    expect(urls.revoked).toEqual(['blob:test/0']);
  });
});

describe('viewer windows', () => {
  it('builds the window with the title, the bar and the content area', async () => {
    driveApi.blob.mockResolvedValue(new Blob(['hello']));
    await openViewer(file('Notes & <more>.txt', { size: 2048 }));
    const [win] = listWindows();
    expect(win.id).toBe('view-text-n1');
    expect(win.el.querySelector('.win-title').textContent).toBe('Notes & <more>.txt — Text Viewer');
    expect(win.el.style.width).toBe('980px');
    const viewer = win.el.querySelector('.viewer.v-text');
    expect(viewer.querySelector('.vw-bar .vw-n').textContent).toBe('Notes & <more>.txt · 2.0 KB');
    expect(viewer.querySelector('.vw-bar .f-sp')).not.toBeNull();
    expect(viewer.querySelector('.vw-bar button.btn.vw-dl').textContent).toBe('Download');
    const content = viewer.querySelector('.vw-c');
    expect(content.getAttribute('tabindex')).toBe('0');
    expect(content.getAttribute('role')).toBe('region');
    expect(content.getAttribute('aria-label')).toBe('Notes & <more>.txt');
    expect(content.textContent).toBe('hello');
  });

  it('shows Loading… until the content is in', async () => {
    const pending = deferredBlob();
    const done = openViewer(file('a.txt'));
    expect(listWindows()[0].el.querySelector('.vw-c').textContent).toBe('Loading…');
    pending.resolve(new Blob(['in']));
    await done;
    expect(listWindows()[0].el.querySelector('.vw-c').textContent).toBe('in');
  });

  it('keeps one window per viewer kind and file, reloading it when opened again', async () => {
    driveApi.blob.mockResolvedValueOnce(new Blob(['one'], { type: 'image/png' }));
    driveApi.blob.mockResolvedValueOnce(new Blob(['two'], { type: 'image/png' }));
    const node = file('a.png');
    await openViewer(node);
    await openViewer(node);
    expect(listWindows().map((w) => w.id)).toEqual(['view-preview-n1']);
    expect(listWindows()[0].el.querySelectorAll('.viewer')).toHaveLength(1);
    expect(listWindows()[0].el.style.width).toBe('900px');
    expect(driveApi.blob).toHaveBeenCalledTimes(2);
    expect(urls.revoked).toEqual(['blob:test/0']);
    await openViewer(node, 'info');
    expect(listWindows().map((w) => w.id)).toEqual(['view-preview-n1', 'view-info-n1']);
  });

  it('opens a file in its default viewer, a folder through the folder hook, File Info otherwise', async () => {
    const folder = vi.fn();
    setViewerHooks({ folder });
    openNode({ id: 'f1', name: 'Photos', kind: 'folder' });
    expect(folder).toHaveBeenCalledWith('f1');
    expect(listWindows()).toHaveLength(0);
    openNode(file('backup.vlmr'));
    openViewer(file('x.png', { id: 'n2' }), 'no-such-kind');
    expect(listWindows().map((w) => w.id)).toEqual(['view-info-n1', 'view-preview-n2']);
  });

  it.each([
    ['closing the window', (w) => w.close()],
    ['closing every window at once', () => closeAllWindows()],
  ])('releases the object URLs on %s', async (_name, close) => {
    driveApi.blob.mockResolvedValue(new Blob(['x'], { type: 'video/webm' }));
    await openViewer(file('clip.webm'));
    expect(listWindows()[0].el.querySelector('video.vw-media').getAttribute('src')).toBe('blob:test/0');
    close(listWindows()[0]);
    expect(urls.revoked).toEqual(['blob:test/0']);
  });

  it('does not let a load finishing after its window closed touch anything', async () => {
    const pending = deferredBlob();
    const done = openViewer(file('a.png'));
    const [win] = listWindows();
    const content = win.el.querySelector('.vw-c');
    win.close();
    pending.resolve(new Blob(['late'], { type: 'image/png' }));
    await done;
    expect(urls.made).toEqual([]);
    expect(content.textContent).toBe('Loading…');
  });

  it('plays audio in an audio element with its controls', async () => {
    driveApi.blob.mockResolvedValue(new Blob(['x'], { type: 'audio/wav' }));
    await openViewer(file('Chime.wav'));
    const audio = listWindows()[0].el.querySelector('audio.vw-media');
    expect(audio.controls).toBe(true);
    expect(audio.autoplay).toBe(true);
    expect(audio.hasAttribute('playsinline')).toBe(true);
    expect(audio.getAttribute('aria-label')).toBe('Chime.wav');
    expect(urls.made[0].type).toBe('audio/wav');
  });
});

describe('downloadNode', () => {
  const toast = () => document.getElementById('toast');

  it('hands the whole file to the engine, then says so, and revokes the URL a minute later', async () => {
    vi.useFakeTimers();
    const clicks = [];
    document.addEventListener('click', (e) => {
      e.preventDefault();
      clicks.push({
        href: e.target.getAttribute('href'),
        download: e.target.download,
        attached: e.target.isConnected,
      });
    });
    let finish;
    driveApi.download.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const done = downloadNode(file('Report <1>.html', { mime: 'text/html' }));
    await Promise.resolve();
    expect(toast()).toBeNull();
    finish(new Blob(['<script>1</script>'], { type: 'text/html' }));
    await done;
    expect(clicks).toEqual([{ href: 'blob:test/0', download: 'Report <1>.html', attached: true }]);
    expect(urls.made[0].type).toBe('application/octet-stream');
    expect(document.querySelector('a[download]')).toBeNull();
    expect(toast().textContent).toBe('Downloading Report <1>.html');
    vi.advanceTimersByTime(59999);
    expect(urls.revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(urls.revoked).toEqual(['blob:test/0']);
  });

  it('turns a failure into the error notice and never rejects', async () => {
    driveApi.download.mockRejectedValue(new DriveError(UNREACHABLE_MESSAGE, 0));
    await expect(downloadNode(file('a.txt'))).resolves.toBeUndefined();
    expect(toast().textContent).toBe(`Download failed: ${UNREACHABLE_MESSAGE}`);
    expect(toast().getAttribute('role')).toBe('alert');
  });

  it('revokes the URLs of downloads and viewers at sign-out', async () => {
    document.addEventListener('click', (e) => e.preventDefault());
    driveApi.download.mockResolvedValue(new Blob(['x']));
    driveApi.blob.mockResolvedValue(new Blob(['x'], { type: 'image/png' }));
    await openViewer(file('a.png'));
    await downloadNode(file('a.png'));
    // What the way to the sign-in screen does: the session listeners hear of it, every window closes.
    notifySessionChange();
    closeAllWindows();
    expect(urls.revoked.sort()).toEqual(['blob:test/0', 'blob:test/1']);
  });
});
