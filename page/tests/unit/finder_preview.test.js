import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { driveApi } from '../../src/drive.js';
import {
  PREVIEW_BYTE_LIMIT,
  PREVIEW_TEXT_LIMIT,
  createPreviewPane,
  kindText,
  previewPlan,
  resetPreviewsForTests,
} from '../../src/finder/preview.js';

vi.mock('../../src/drive.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, driveApi: { ...actual.driveApi, blob: vi.fn() } };
});

const nodes = {
  photo: {
    id: 'n-img',
    name: 'beach.jpg',
    kind: 'file',
    mime: 'image/jpeg',
    size: 2048,
    updatedAt: '2026-03-01T10:00:00Z',
  },
  clip: { id: 'n-vid', name: 'clip.mp4', kind: 'file', mime: 'video/mp4', size: 4096 },
  song: { id: 'n-aud', name: 'song.mp3', kind: 'file', mime: 'audio/mpeg', size: 4096 },
  notes: { id: 'n-txt', name: 'notes.txt', kind: 'file', mime: 'text/plain', size: 10 },
  report: { id: 'n-pdf', name: 'report.pdf', kind: 'file', mime: 'application/pdf', size: 9000 },
  letter: { id: 'n-doc', name: 'letter.docx', kind: 'file', mime: null, size: 3000 },
  folder: { id: 'f1', name: 'Projects', kind: 'folder', mime: null, size: 0 },
};

// Object URLs made and revoked, to check that they balance.
let made;
let revoked;
let pane;
let button;
let actions;
let controller;
let preview;

function open(node) {
  preview.update({ open: true, node });
}

beforeEach(() => {
  made = [];
  revoked = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const url = `blob:test/${made.length + 1}`;
    made.push(url);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => revoked.push(url));
  document.body.innerHTML =
    '<button class="f-prev" aria-pressed="false"></button><aside class="f-pv" hidden></aside>';
  pane = document.querySelector('.f-pv');
  button = document.querySelector('.f-prev');
  actions = { open: vi.fn(), download: vi.fn(), openPdf: vi.fn() };
  controller = new AbortController();
  preview = createPreviewPane({ pane, button, actions, signal: controller.signal });
  driveApi.blob.mockReset();
  driveApi.blob.mockImplementation(async () => new Blob(['content'], { type: 'text/html' }));
});

afterEach(() => {
  resetPreviewsForTests();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

const text = (selector) => pane.querySelector(selector)?.textContent;
const details = () => Array.from(pane.querySelectorAll('dd'), (dd) => dd.textContent);
const actionLabels = () => Array.from(pane.querySelectorAll('.pv-acts > *'), (el) => el.textContent);
const liveUrls = () => made.filter((url) => !revoked.includes(url));

describe('what a node previews', () => {
  it.each([
    ['an image', nodes.photo, 'image'],
    ['a video', nodes.clip, 'video'],
    ['an audio file', nodes.song, 'audio'],
    ['a text file', nodes.notes, 'text'],
    ['a PDF', nodes.report, 'pdf'],
    ['a Word document', nodes.letter, 'none'],
    ['a folder', nodes.folder, 'none'],
    ['an image of exactly the limit', { ...nodes.photo, size: PREVIEW_BYTE_LIMIT }, 'image'],
    ['a text file one byte over the limit', { ...nodes.notes, size: PREVIEW_BYTE_LIMIT + 1 }, 'none'],
    ['a 300 MiB video', { ...nodes.clip, size: 300 * 1024 * 1024 }, 'none'],
  ])('%s', (_name, node, plan) => {
    expect(previewPlan(node)).toBe(plan);
  });

  it.each([
    ['a folder', nodes.folder, 'Folder'],
    ['a file with a media type', nodes.photo, 'image/jpeg'],
    ['a file without one', nodes.letter, 'doc'],
  ])('names the kind of %s', (_name, node, kind) => {
    expect(kindText(node)).toBe(kind);
  });
});

describe('the pane', () => {
  it('is hidden while the flag is off, and shows the flag on the Preview button', () => {
    preview.update({ open: false, node: nodes.photo });
    expect(pane.hidden).toBe(true);
    expect(button.getAttribute('aria-pressed')).toBe('false');
    expect(pane.childElementCount).toBe(0);
    expect(driveApi.blob).not.toHaveBeenCalled();
    preview.update({ open: true, node: null });
    expect(pane.hidden).toBe(false);
    expect(button.getAttribute('aria-pressed')).toBe('true');
    expect(text('p.f-empty')).toBe('Select a file to preview it.');
  });

  it("shows a file's details and a Download button", () => {
    open(nodes.photo);
    expect(pane.querySelector('.pv-media svg')).not.toBeNull();
    expect(text('h4')).toBe('beach.jpg');
    expect(Array.from(pane.querySelectorAll('dt'), (dt) => dt.textContent)).toEqual([
      'Kind',
      'Size',
      'Modified',
    ]);
    expect(details()).toEqual(['image/jpeg', '2.0 KB', new Date(nodes.photo.updatedAt).toLocaleString()]);
    expect(actionLabels()).toEqual(['Download']);
    pane.querySelector('.pv-dl').click();
    expect(actions.download).toHaveBeenCalledWith(nodes.photo);
  });

  it('shows a folder with an Open button and fetches nothing', () => {
    open(nodes.folder);
    expect(details()).toEqual(['Folder', '—', '']);
    expect(actionLabels()).toEqual(['Open']);
    pane.querySelector('.pv-open').click();
    expect(actions.open).toHaveBeenCalledWith(nodes.folder);
    expect(driveApi.blob).not.toHaveBeenCalled();
  });

  it('offers Open PDF first for a PDF, opening it in the PDF Viewer, and makes no address for it', async () => {
    open(nodes.report);
    expect(actionLabels()).toEqual(['Open PDF', 'Download']);
    expect(pane.querySelector('a')).toBeNull();
    pane.querySelector('.pv-pdf').click();
    expect(actions.openPdf).toHaveBeenCalledWith(nodes.report);
    expect(driveApi.blob).not.toHaveBeenCalled();
    expect(made).toEqual([]);
  });

  it('shows markup in a name as text', () => {
    const name = '<img src=x onerror="window.__pwned=1">.jpg';
    open({ ...nodes.photo, name, mime: '<b>x</b>' });
    expect(text('h4')).toBe(name);
    expect(details()[0]).toBe('<b>x</b>');
    expect(pane.querySelectorAll('img, b')).toHaveLength(0);
  });
});

describe('content', () => {
  it.each([
    ['an image', nodes.photo, (media) => media.querySelector('img')?.getAttribute('alt') === 'beach.jpg'],
    [
      'a video',
      nodes.clip,
      (media) => {
        const video = media.querySelector('video');
        return video?.controls && video.playsInline && video.getAttribute('aria-label') === 'clip.mp4';
      },
    ],
    [
      'an audio file',
      nodes.song,
      (media) => {
        const audio = media.querySelector('audio');
        const icon = media.firstElementChild;
        return (
          icon?.tagName.toLowerCase() === 'svg' &&
          audio?.controls &&
          audio.getAttribute('aria-label') === 'song.mp3'
        );
      },
    ],
  ])('shows %s from an object URL of its content', async (_name, node, looksRight) => {
    open(node);
    expect(driveApi.blob).toHaveBeenCalledWith(node.id);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    const media = pane.querySelector('.pv-media');
    expect(looksRight(media)).toBe(true);
    expect(media.querySelector('[src]').getAttribute('src')).toBe(made[0]);
  });

  it('shows at most the first 20,000 characters of a text file, as text', async () => {
    const body = '<b>é</b>'.repeat(4000) + 'tail';
    driveApi.blob.mockResolvedValueOnce(new Blob([body]));
    open(nodes.notes);
    await vi.waitFor(() => expect(pane.querySelector('pre.pv-txt')).not.toBeNull());
    const pre = pane.querySelector('pre.pv-txt');
    expect(pre.textContent).toBe(body.slice(0, PREVIEW_TEXT_LIMIT));
    expect(pre.textContent).toHaveLength(20000);
    expect(pre.tabIndex).toBe(0);
    expect(pane.querySelector('b')).toBeNull();
    expect(made).toEqual([]);
  });

  it('shows a short text whole', async () => {
    driveApi.blob.mockResolvedValueOnce(new Blob(['two\nlines']));
    open(nodes.notes);
    await vi.waitFor(() => expect(text('pre.pv-txt')).toBe('two\nlines'));
  });

  it('keeps the details when the content cannot be fetched', async () => {
    driveApi.blob.mockRejectedValueOnce(new Error("Can't reach Velmora Drive. Check your connection."));
    open(nodes.photo);
    await vi.waitFor(() => expect(driveApi.blob).toHaveBeenCalled());
    await Promise.resolve();
    expect(text('h4')).toBe('beach.jpg');
    expect(pane.querySelector('.pv-media svg')).not.toBeNull();
    expect(made).toEqual([]);
  });

  it.each([
    ['the selection moved on', () => open(nodes.clip)],
    ['the pane was hidden', () => preview.update({ open: false, node: nodes.photo })],
    ['the same selection was shown again', () => open(nodes.photo)],
  ])('drops an answer that arrives after %s', async (_name, moveOn) => {
    let answer;
    driveApi.blob.mockImplementationOnce(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    driveApi.blob.mockImplementationOnce(() => new Promise(() => {}));
    open(nodes.photo);
    moveOn();
    answer(new Blob(['late'], { type: 'image/png' }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(made).toEqual([]);
    expect(pane.querySelector('img')).toBeNull();
  });
});

describe('object URLs', () => {
  async function showImage() {
    open(nodes.photo);
    await vi.waitFor(() => expect(pane.querySelector('img')).not.toBeNull());
  }

  it.each([
    ['another selection', () => open(nodes.notes)],
    ['no selection', () => open(null)],
    ['the same selection again', () => open(nodes.photo)],
    ['hiding the pane', () => preview.update({ open: false, node: nodes.photo })],
    ['closing the pane', () => preview.close()],
    // Also at sign-out: every window's close disposes of its view.
    ['the view going away', () => controller.abort()],
  ])('are revoked on %s', async (_name, moveOn) => {
    await showImage();
    expect(liveUrls()).toHaveLength(1);
    moveOn();
    expect(liveUrls()).toEqual([]);
    expect(revoked).toHaveLength(1);
  });

  it('balance over many selections', async () => {
    for (const node of [nodes.photo, nodes.clip, nodes.song, nodes.photo]) {
      open(node);
      await vi.waitFor(() => expect(pane.querySelector('.pv-media [src]')).not.toBeNull());
    }
    expect(made).toHaveLength(4);
    expect(liveUrls()).toHaveLength(1);
    preview.close();
    expect(liveUrls()).toEqual([]);
  });
});
