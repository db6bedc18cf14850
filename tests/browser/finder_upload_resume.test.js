// Stopping and resuming uploads from the Finder, in real Chromium against the real devsuite: Cancel
// between two chunks, during a commit and after the last file; Retry after devsuite was stopped in the
// middle of an upload and started again on the same data; the time left for a large file. Each case
// starts devsuite anew with the switches it needs (small chunks, one answer held back).
import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { axeViolations } from '../support/axe.js';
import { modulePagePath, siteOrigin } from '../support/auth.js';
import {
  useFinderSuite,
  heading,
  itemNames,
  openFinder,
  routeFinderPage,
  settled,
  viewSel,
} from './finder_page.js';
import {
  HOLD_CHUNK_BYTES,
  cancelOnNoticeInPage,
  dropFilesInPage,
  holdAt,
  partialFiles,
  patternBytes,
  recordChunkSendsInPage,
  recordToastsInPage,
  releaseHeldChunk,
} from './finder_drop.js';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { profile } from '../support/paths.js';
import { pickFile } from './drive_page.js';

const suite = useFinderSuite({ env: holdAt(1) });
const view = viewSel();
const background = `${view} .f-items`;
const corner = { at: [0.95, 0.95], pattern: patternBytes.toString() };
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
let page;

// Runs an in-page function of finder_drop.js with its arguments.
const inPage = (fn, ...args) =>
  page.evaluate(
    ([source, list]) => new Function(`return (${source})(...arguments)`)(...list),
    [fn.toString(), args],
  );
const dropFiles = (files) => inPage(dropFilesInPage, background, files, corner);
const toasts = () => page.evaluate(() => window.vlToasts);
const untilToast = (start) =>
  page.waitForFunction((s) => window.vlToasts.some((t) => t.text.startsWith(s)), start);
const untilHeading = (text) => expect.poll(() => heading(page), { timeout: 20000 }).toMatch(text);

// The drive from the test's side, with the suite's tokens.
async function api(pathAndQuery, init = {}) {
  const response = await fetch(`${profile.VL_API_BASE}/drive/v1${pathAndQuery}`, {
    ...init,
    headers: { Authorization: `Bearer ${suite.tokens.access_token}` },
  });
  if (!response.ok) throw new Error(`${pathAndQuery}: ${response.status}`);
  return response;
}
const rootNamed = async (name) =>
  (await (await api('/list')).json()).items.filter((n) => n.name === name || n.name.startsWith(`${name} (`));

// devsuite with `env`, on the data of the one before, and the Finder at the root with nothing recorded.
// Once the page has loaded its modules, the test stops routing them: while a route is set, every
// request of the browser (chunk bodies included) passes through the test process.
async function start(env) {
  await suite.devsuite.restart({ env, crash: true });
  await routeFinderPage(suite.browser);
  page = await suite.openPage();
  await suite.browser.context.unroute(`${siteOrigin}${modulePagePath}**`);
  await openFinder(page);
  await page.evaluate(recordToastsInPage);
  await page.evaluate(recordChunkSendsInPage);
}

async function pressCancel() {
  await page.locator(`${view} .f-cancel`).click();
}

describe('Cancel', () => {
  it('between two chunks stops the file, starts none after it and leaves no part of it', async () => {
    await start(holdAt(1));
    const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
    await dropFiles([
      { name: 'cut.bin', size, seed: 7 },
      { name: 'never.txt', text: 'never' },
    ]);
    // devsuite stored chunk 1 and holds its answer: the file is between its second and third chunk.
    await untilHeading(`Uploading cut.bin ${Math.round((HOLD_CHUNK_BYTES / size) * 100)}%`);
    const button = page.locator(`${view} .f-cancel`);
    expect(await button.textContent()).toBe('Cancel');
    expect(await axeViolations(page, `${view} .f-tool`)).toEqual([]);
    await pressCancel();
    await untilToast('Upload cancelled.');
    await releaseHeldChunk();
    expect((await toasts()).at(-1)).toEqual({
      text: 'Upload cancelled. Not uploaded: cut.bin and never.txt.',
      bad: false,
    });
    await untilHeading('My Drive');
    expect(await button.count()).toBe(0);
    await settled(page);
    expect(await rootNamed('cut.bin')).toEqual([]);
    expect(await rootNamed('never.txt')).toEqual([]);
    expect(partialFiles(suite.devsuite.dataDir)).toEqual([]);
    expect(await page.evaluate(() => window.vlChunkSends)).toEqual([0, 1]);
  });

  it('during a commit lets that file be stored once and starts none after it', async () => {
    await start(holdAt('commit'));
    await dropFiles([
      { name: 'kept.txt', text: 'kept' },
      { name: 'skipped.txt', text: 'skipped' },
    ]);
    await untilHeading('Uploading kept.txt 100%');
    await pressCancel();
    await releaseHeldChunk();
    await untilToast('Upload cancelled.');
    expect(await toasts()).toEqual([
      { text: 'Uploaded kept.txt', bad: false },
      { text: 'Upload cancelled. Uploaded kept.txt. Not uploaded: skipped.txt.', bad: false },
    ]);
    await untilHeading('My Drive');
    await expect.poll(() => itemNames(page)).toContain('kept.txt');
    expect((await rootNamed('kept.txt')).map((n) => n.name)).toEqual(['kept.txt']);
    expect(await rootNamed('skipped.txt')).toEqual([]);
    expect(partialFiles(suite.devsuite.dataDir)).toEqual([]);
  });

  it('after the last file has gone changes nothing', async () => {
    await start(holdAt(1));
    await inPage(cancelOnNoticeInPage, view, 'Uploaded last.txt');
    await dropFiles([{ name: 'last.txt', text: 'last' }]);
    await untilToast('Uploaded last.txt');
    await untilHeading('My Drive');
    await settled(page);
    expect(await page.evaluate(() => window.vlCancelPressed)).toBe(true);
    expect(await toasts()).toEqual([{ text: 'Uploaded last.txt', bad: false }]);
    expect((await rootNamed('last.txt')).map((n) => n.name)).toEqual(['last.txt']);
    expect(await page.locator(`${view} .f-cancel`).count()).toBe(0);
  });
});

describe('Retry', () => {
  it('after devsuite was stopped mid-upload and started again goes on from the first chunk it lacks', async () => {
    // devsuite stores chunk 2 and holds its answer; then it is killed and started on the same data.
    await start(holdAt(2));
    const size = HOLD_CHUNK_BYTES * 5 + 123;
    const name = `resumed-${Date.now()}.bin`;
    await dropFiles([{ name, size, seed: 11 }]);
    await untilHeading(`Uploading ${name} ${Math.round(((HOLD_CHUNK_BYTES * 2) / size) * 100)}%`);
    await suite.devsuite.restart({ env: holdAt('none'), crash: true });
    await untilToast(name);
    const failure = (await toasts()).at(-1);
    expect(failure).toEqual({
      text: `${name}: Can't reach Velmora Drive. Check your connection.`,
      bad: true,
    });
    // The heading ends, and the failure is the last word: nothing was stored, so nobody else listed.
    await untilHeading('My Drive');
    await page.locator('#toast button', { hasText: 'Retry' }).click();
    await untilToast(`Uploaded ${name}`);
    const nodes = await rootNamed(name);
    expect(nodes.map((n) => [n.name, n.size])).toEqual([[name, size]]);
    const stored = new Uint8Array(await (await api(`/nodes/${nodes[0].id}/content`)).arrayBuffer());
    expect(sha256(stored)).toBe(sha256(patternBytes(size, 11)));
    // Chunks 0 to 2 were held by devsuite and went once; the rest after the retry.
    expect(await page.evaluate(() => window.vlChunkSends)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(partialFiles(suite.devsuite.dataDir)).toEqual([]);
  });
});

describe('progress of a large file', () => {
  it('shows the share and the time left in the heading', async () => {
    // Just over 100 MiB on disk, in chunks of 32 MiB: the heading waits at the first chunk's share.
    await start(holdAt(1, 32 * 1048576));
    const dir = mkdtempSync(path.join(tmpdir(), 'vl-large-'));
    try {
      const file = path.join(dir, 'large.bin');
      writeFileSync(file, Buffer.alloc(101 * 1048576, 1));
      await pickFile(page, file);
      await dropFiles([{ picked: true }]);
      await untilHeading(/^Uploading large\.bin 32% · \d+ (s|min) left$/);
      await releaseHeldChunk();
      await untilToast('Uploaded large.bin');
      await untilHeading('My Drive');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
