// Files from the computer dropped on a Finder view, in real Chromium against the real devsuite: the
// overlay while they hover, drops on a folder, into the open folder, on a stack and on Recent, a batch
// in which one file fails, and the progress heading while devsuite holds an upload's second chunk.
import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { axeViolations } from '../support/axe.js';
import { drive, heading, itemNames, openFinder, useFinderSuite, settled, viewSel } from './finder_page.js';
import {
  HOLD_CHUNK_BYTES,
  HOLD_ENV,
  dropFilesInPage,
  recordToastsInPage,
  releaseHeldChunk,
} from './finder_drop.js';
import { recordDigestWorkersInPage } from './drive_page.js';

const suite = useFinderSuite({ env: HOLD_ENV });
let page;
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();

// The item area's background, below and right of the items.
const background = `${view} .f-items`;
const corner = { at: [0.95, 0.95] };

function dropFiles(selector, files, opts) {
  return page.evaluate(
    ([fn, args]) => new Function(`return (${fn})(...arguments)`)(...args),
    [dropFilesInPage.toString(), [selector, files, opts]],
  );
}

async function recordToasts() {
  await page.evaluate(recordToastsInPage);
}
const toasts = () => page.evaluate(() => window.vlToasts);

// Counts the drive requests from now on: listings (reloads) and uploads, with the commits' bodies.
// Listings of `folderId` only: the desktop behind the Finder lists the root again when the drive
// changes, which is its own reload, not the Finder's.
function countRequests(folderId) {
  const seen = { lists: 0, uploads: 0, commits: [] };
  page.on('request', (r) => {
    const url = r.url();
    if (url.includes(`/drive/v1/list?parent=${encodeURIComponent(folderId)}`)) seen.lists += 1;
    if (r.method() === 'POST' && url.endsWith('/drive/v1/uploads')) seen.uploads += 1;
    if (r.method() === 'POST' && url.endsWith('/commit')) seen.commits.push(r.postDataJSON());
  });
  return seen;
}

async function namesIn(folderId) {
  const { items } = await drive(page, 'list', folderId);
  return items.map((n) => n.name);
}

async function folderNamed(name) {
  const { items } = await drive(page, 'list', null);
  return items.find((n) => n.name === name && n.kind === 'folder');
}

describe('the drop overlay', () => {
  it('shows while files hover over the main area and goes when the pointer leaves it', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const overlay = page.locator(`${view} .f-drop`);
    expect(await overlay.isVisible()).toBe(false);
    const inside = await dropFiles(background, [{ name: 'a.txt', text: 'a' }], {
      ...corner,
      leave: true,
      leaveTo: `${view} .f-items`,
    });
    expect(inside.during.dropping).toBe(true);
    expect(inside.after.dropping).toBe(true);
    expect(await overlay.isVisible()).toBe(true);
    expect(await overlay.textContent()).toBe('Drop to upload here');
    if (shots) await page.screenshot({ path: `${shots}/finder-drop-overlay.png` });
    const out = await dropFiles(background, [{ name: 'a.txt', text: 'a' }], {
      ...corner,
      leave: true,
      leaveTo: '.win-title',
    });
    expect(out.after.dropping).toBe(false);
    expect(await overlay.isVisible()).toBe(false);
  });
});

describe('dropping files', () => {
  it('uploads into the folder dropped on, lighting it meanwhile', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await recordToasts();
    const result = await dropFiles(`${view} .f-it[title="Music"]`, [{ name: 'on-folder.txt', text: 'hi' }]);
    expect(result.accepted).toEqual({ enter: true, over: true });
    expect(result.during).toEqual({ dropping: false, lit: ['Music'] });
    await page.waitForFunction(() => window.vlToasts.some((t) => t.text === 'Uploaded on-folder.txt'));
    expect(await namesIn((await folderNamed('Music')).id)).toContain('on-folder.txt');
    expect(await page.locator(`${view} .drop-on`).count()).toBe(0);
  });

  it.each([
    ['the open folder', async () => (await folderNamed('Photos')).id, (id) => ({ t: 'folder', id })],
    ['a stack, whose files go to the root', async () => null, () => ({ t: 'stack', id: 'documents' })],
  ])('uploads files dropped on the background of %s', async (_name, folderOf, locationOf) => {
    page = await suite.openPage();
    const folderId = await folderOf();
    await openFinder(page, locationOf(folderId));
    await recordToasts();
    const name = `into-${Date.now()}.txt`;
    await dropFiles(background, [{ name, text: 'text' }], corner);
    await page.waitForFunction((n) => window.vlToasts.some((t) => t.text === `Uploaded ${n}`), name);
    expect(await namesIn(folderId)).toContain(name);
    // The view that took the drop lists again, the new text file among its documents.
    await expect.poll(() => itemNames(page)).toContain(name);
  });

  it('names each stored file as the service named it', async () => {
    page = await suite.openPage();
    const { node: folder } = await drive(page, 'mkdir', `Clash ${Date.now()}`, null);
    await openFinder(page, { t: 'folder', id: folder.id });
    await recordToasts();
    await dropFiles(background, [{ name: 'Notes.txt', text: 'one' }], corner);
    await page.waitForFunction(() => window.vlToasts.length === 1);
    await dropFiles(background, [{ name: 'Notes.txt', text: 'two' }], corner);
    await page.waitForFunction(() => window.vlToasts.length === 2);
    expect(await toasts()).toEqual([
      { text: 'Uploaded Notes.txt', bad: false },
      { text: 'Uploaded Notes (1).txt', bad: false },
    ]);
    await expect.poll(async () => (await itemNames(page)).sort()).toEqual(['Notes (1).txt', 'Notes.txt']);
  });

  it('refuses files dropped on Recent, and uploads nothing', async () => {
    page = await suite.openPage();
    await openFinder(page, { t: 'section', s: 'recent' });
    await recordToasts();
    const requests = countRequests();
    const result = await dropFiles(background, [{ name: 'nowhere.txt', text: 'x' }], corner);
    expect(result.after.dropping).toBe(false);
    await page.waitForFunction(() => window.vlToasts.length > 0);
    expect(await toasts()).toEqual([{ text: 'Open a folder to upload into it.', bad: true }]);
    expect(requests.uploads).toBe(0);
    expect(await namesIn(null)).not.toContain('nowhere.txt');
  });

  it('goes on after a failed file and reloads once at the end', async () => {
    page = await suite.openPage();
    const { node: folder } = await drive(page, 'mkdir', `Batch ${Date.now()}`, null);
    await openFinder(page, { t: 'folder', id: folder.id });
    await recordToasts();
    await page.evaluate(recordDigestWorkersInPage);
    const requests = countRequests(folder.id);
    await dropFiles(
      background,
      [
        { name: 'first.txt', text: '1' },
        { name: '..', text: '2' },
        { name: 'third.txt', text: '3' },
      ],
      corner,
    );
    await page.waitForFunction(() => window.vlToasts.length >= 4);
    await settled(page);
    // The batch ends with the failure again, which the third file's notice had covered.
    expect(await toasts()).toEqual([
      { text: 'Uploaded first.txt', bad: false },
      { text: '..: ".." can\'t be used as a name.', bad: true },
      { text: 'Uploaded third.txt', bad: false },
      { text: '..: ".." can\'t be used as a name.', bad: true },
    ]);
    expect(requests.uploads).toBe(3);
    await expect.poll(() => itemNames(page)).toEqual(['first.txt', 'third.txt']);
    expect(requests.lists).toBe(1);
    expect(await heading(page)).toBe(folder.name);
    // Each stored file was digested in a worker while it was sent; the failed one never started.
    const sha256 = (text) => createHash('sha256').update(text).digest('hex');
    expect(requests.commits).toEqual([{ sha256: sha256('1') }, { sha256: sha256('3') }]);
    expect(await page.evaluate(() => window.vlDigests)).toEqual([{ hex: sha256('1') }, { hex: sha256('3') }]);
  });
});

describe('progress', () => {
  it('shows the running file and its percentage in the heading, not in the window title', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await recordToasts();
    const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
    await dropFiles(background, [{ name: 'big.bin', size }], corner);
    // devsuite holds the second chunk's answer, so the heading stays at the first chunk's share.
    const percent = Math.round((HOLD_CHUNK_BYTES / size) * 100);
    await expect.poll(() => heading(page)).toBe(`Uploading big.bin ${percent}%`);
    await expect.poll(() => page.locator('#live').textContent()).toBe('Uploading big.bin');
    expect(await page.locator('.win-title').first().textContent()).toBe('My Drive');
    expect(await axeViolations(page, '#wins')).toEqual([]);
    if (shots) await page.screenshot({ path: `${shots}/finder-upload-progress.png` });
    await releaseHeldChunk();
    await page.waitForFunction(() => window.vlToasts.some((t) => t.text === 'Uploaded big.bin'));
    await expect.poll(() => heading(page)).toBe('My Drive');
    await expect.poll(() => itemNames(page)).toContain('big.bin');
  });
});
