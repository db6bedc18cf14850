// Stopping and resuming uploads from the Finder, the same cases in Chromium and in the real host: Cancel
// between two chunks, during a commit and after the last file; Retry after devsuite was stopped in the
// middle of an upload and started again on the same data, checked by the digest of what it stored; a
// drop while devsuite is stopped; the time left for a large file. Each case starts devsuite anew (on
// the data of the one before) with the switches it needs: small chunks, one answer held back.
import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { axeViolations } from './axe.js';
import { profile } from './paths.js';
import {
  HOLD_CHUNK_BYTES,
  cancelOnNoticeInPage,
  dropFilesInPage,
  holdAt,
  partialFiles,
  patternBytes,
  recordChunkSendsInPage,
  releaseHeldChunk,
} from '../browser/finder_drop.js';

export const UPLOAD_VIEW = 'section[aria-labelledby="wt-finder"] .finder';
const background = `${UPLOAD_VIEW} .f-items`;
const cancelButton = `${UPLOAD_VIEW} .f-cancel`;
const corner = { at: [0.95, 0.95], pattern: patternBytes.toString() };
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function headingIs(viewSelector, source) {
  return new RegExp(source).test(document.querySelector(`${viewSelector} .f-name`)?.textContent ?? '');
}
function noticeShown(start) {
  return window.vlToasts.some((t) => t.text.startsWith(start));
}
function listingFailed(selector) {
  const area = document.querySelector(selector);
  return !area.hasAttribute('aria-busy') && !!area.querySelector('[role="alert"]');
}

// `ui`, the engine behind a few calls:
//   devsuite: the suite's devsuite (restart, halt, resume, dataDir);
//   openFinder(): a fresh main Finder window at the root, notices recorded in window.vlToasts from now;
//   run(fn, ...args): runs an in-page function and answers its value;
//   until(fn, ...args): waits until an in-page function answers something truthy;
//   click(selector): a click as the user makes it;
//   pick(file): chooses a file from disk through a file input, as window.vlPicked;
//   token(): the signed-in account's access token;
//   screenshot(name): optional, a picture of the window.
function uploadCases(ui) {
  const run = (fn, ...args) => ui.run(fn, ...args);
  const dropFiles = (files) => run(dropFilesInPage, background, files, corner);
  const untilHeading = (text) =>
    ui.until(
      headingIs,
      UPLOAD_VIEW,
      typeof text === 'string' ? `^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$` : text.source,
    );
  const untilNotice = (start) => ui.until(noticeShown, start);
  const notices = () => run(() => window.vlToasts);
  const chunkSends = () => run(() => window.vlChunkSends);
  const cancelButtons = () => run((s) => document.querySelectorAll(s).length, cancelButton);

  async function api(pathAndQuery) {
    const response = await fetch(`${profile.VL_API_BASE}/drive/v1${pathAndQuery}`, {
      headers: { Authorization: `Bearer ${await ui.token()}` },
    });
    if (!response.ok) throw new Error(`${pathAndQuery}: ${response.status}`);
    return response;
  }
  // The root's nodes of that name, or of a numbered copy of it.
  const rootNamed = async (name) =>
    (await (await api('/list')).json()).items.filter(
      (n) => n.name === name || n.name.startsWith(`${name} (`),
    );

  async function start(env) {
    await ui.devsuite.restart({ env, crash: true });
    await ui.openFinder();
    await run(recordChunkSendsInPage);
  }

  return {
    async cancelBetweenChunks() {
      await start(holdAt(1));
      const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
      await dropFiles([
        { name: 'cut.bin', size, seed: 7 },
        { name: 'never.txt', text: 'never' },
      ]);
      // devsuite stored chunk 1 and holds its answer: the file is between its second and third chunk.
      await untilHeading(`Uploading cut.bin ${Math.round((HOLD_CHUNK_BYTES / size) * 100)}%`);
      expect(await run((s) => document.querySelector(s).textContent, cancelButton)).toBe('Cancel');
      expect(await axeViolations(ui.target, `${UPLOAD_VIEW} .f-tool`)).toEqual([]);
      await ui.screenshot?.('finder-upload-cancel');
      await ui.click(cancelButton);
      await untilNotice('Upload cancelled.');
      await releaseHeldChunk();
      expect((await notices()).at(-1)).toEqual({
        text: 'Upload cancelled. Not uploaded: cut.bin and never.txt.',
        bad: false,
      });
      await untilHeading('My Drive');
      expect(await cancelButtons()).toBe(0);
      expect(await rootNamed('cut.bin')).toEqual([]);
      expect(await rootNamed('never.txt')).toEqual([]);
      expect(partialFiles(ui.devsuite.dataDir)).toEqual([]);
      expect(await chunkSends()).toEqual([0, 1]);
    },

    async cancelDuringCommit() {
      await start(holdAt('commit'));
      await dropFiles([
        { name: 'kept.txt', text: 'kept' },
        { name: 'skipped.txt', text: 'skipped' },
      ]);
      await untilHeading('Uploading kept.txt 100%');
      await ui.click(cancelButton);
      await releaseHeldChunk();
      await untilNotice('Upload cancelled.');
      expect(await notices()).toEqual([
        { text: 'Uploaded kept.txt', bad: false },
        { text: 'Upload cancelled. Uploaded kept.txt. Not uploaded: skipped.txt.', bad: false },
      ]);
      await untilHeading('My Drive');
      expect((await rootNamed('kept.txt')).map((n) => n.name)).toEqual(['kept.txt']);
      expect(await rootNamed('skipped.txt')).toEqual([]);
      expect(partialFiles(ui.devsuite.dataDir)).toEqual([]);
    },

    async cancelAfterLastFile() {
      await start(holdAt(1));
      await run(cancelOnNoticeInPage, UPLOAD_VIEW, 'Uploaded last.txt');
      await dropFiles([{ name: 'last.txt', text: 'last' }]);
      await untilNotice('Uploaded last.txt');
      await untilHeading('My Drive');
      expect(await run(() => window.vlCancelPressed)).toBe(true);
      expect(await notices()).toEqual([{ text: 'Uploaded last.txt', bad: false }]);
      expect((await rootNamed('last.txt')).map((n) => n.name)).toEqual(['last.txt']);
      expect(await cancelButtons()).toBe(0);
    },

    async retryAfterRestart() {
      // devsuite stores chunk 2 and holds its answer; then it is killed and started on the same data.
      await start(holdAt(2));
      const size = HOLD_CHUNK_BYTES * 5 + 123;
      const name = `resumed-${Date.now()}.bin`;
      await dropFiles([{ name, size, seed: 11 }]);
      await untilHeading(`Uploading ${name} ${Math.round(((HOLD_CHUNK_BYTES * 2) / size) * 100)}%`);
      await ui.devsuite.restart({ env: holdAt('none'), crash: true });
      await untilNotice(name);
      expect((await notices()).at(-1)).toEqual({
        text: `${name}: Can't reach Velmora Drive. Check your connection.`,
        bad: true,
      });
      await untilHeading('My Drive');
      await ui.click('#toast button');
      await untilNotice(`Uploaded ${name}`);
      const nodes = await rootNamed(name);
      expect(nodes.map((n) => [n.name, n.size])).toEqual([[name, size]]);
      const stored = new Uint8Array(await (await api(`/nodes/${nodes[0].id}/content`)).arrayBuffer());
      expect(sha256(stored)).toBe(sha256(patternBytes(size, 11)));
      // Chunks 0 to 2 were held by devsuite and went once; the rest after the retry.
      expect(await chunkSends()).toEqual([0, 1, 2, 3, 4, 5]);
      expect(partialFiles(ui.devsuite.dataDir)).toEqual([]);
    },

    async retryOfChangedFile() {
      // A file on disk fails in its second chunk; before Retry its first chunk changes, with its size
      // and time of change put back, so that only the digest can tell.
      await start(holdAt(1));
      const dir = mkdtempSync(path.join(tmpdir(), 'vl-changed-'));
      try {
        const file = path.join(dir, 'changed.bin');
        writeFileSync(file, patternBytes(HOLD_CHUNK_BYTES * 3, 3));
        const { mtimeNs } = statSync(file, { bigint: true });
        await ui.pick(file);
        await dropFiles([{ picked: true }]);
        await untilHeading(`Uploading changed.bin 33%`);
        await ui.devsuite.restart({ env: holdAt('none'), crash: true });
        await untilNotice('changed.bin:');
        const fd = openSync(file, 'r+');
        writeSync(fd, Buffer.from('changed'), 0, 7, 10);
        closeSync(fd);
        // To the nanosecond: the engines compare the time of change with the one they saw.
        const seconds = mtimeNs / 1000000000n;
        const nanos = String(mtimeNs % 1000000000n).padStart(9, '0');
        execFileSync('touch', ['-m', '-d', `@${seconds}.${nanos}`, file]);
        await ui.click('#toast button');
        await untilNotice('changed.bin: The file changed');
        expect((await notices()).at(-1)).toEqual({
          text: 'changed.bin: The file changed after its upload began. Upload it again.',
          bad: true,
        });
        // Nothing of it stays: no node, and the upload was given up at the service.
        await untilHeading('My Drive');
        expect(await rootNamed('changed.bin')).toEqual([]);
        expect(partialFiles(ui.devsuite.dataDir)).toEqual([]);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },

    async dropWithDevsuiteStopped() {
      await start(holdAt('none'));
      await ui.devsuite.halt({ crash: true });
      try {
        await dropFiles([{ name: 'hello.txt', text: 'hello' }]);
        await untilNotice('hello.txt');
        await untilHeading('My Drive');
        // The reload found the service gone too, and says so in the item area rather than a notice.
        await ui.until(listingFailed, background);
        expect(await notices()).toEqual([
          { text: "hello.txt: Can't reach Velmora Drive. Check your connection.", bad: true },
        ]);
        expect(await run(() => document.querySelector('#toast button')?.textContent)).toBe('Retry');
        await ui.screenshot?.('finder-upload-retry');
      } finally {
        await ui.devsuite.resume({ env: holdAt('none') });
      }
      await ui.click('#toast button');
      await untilNotice('Uploaded hello.txt');
      expect((await rootNamed('hello.txt')).map((n) => n.name)).toEqual(['hello.txt']);
    },

    async timeLeftOfLargeFile() {
      // Just over 100 MiB on disk, in chunks of 32 MiB: the heading waits at the first chunk's share.
      await start(holdAt(1, 32 * 1048576));
      const dir = mkdtempSync(path.join(tmpdir(), 'vl-large-'));
      try {
        const file = path.join(dir, 'large.bin');
        writeFileSync(file, Buffer.alloc(101 * 1048576, 1));
        await ui.pick(file);
        await dropFiles([{ picked: true }]);
        await untilHeading(/^Uploading large\.bin 32% · \d+ (s|min) left$/);
        await releaseHeldChunk();
        await untilNotice('Uploaded large.bin');
        await untilHeading('My Drive');
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

// Declares the cases as tests, each group's title ending with `where` (" in the host", say).
export function describeUploadCases(ui, where = '') {
  const cases = uploadCases(ui);
  describe(`Cancel${where}`, () => {
    it('between two chunks stops the file, starts none after it and leaves no part of it', () =>
      cases.cancelBetweenChunks());
    it('during a commit lets that file be stored once and starts none after it', () =>
      cases.cancelDuringCommit());
    it('after the last file has gone changes nothing', () => cases.cancelAfterLastFile());
  });
  describe(`Retry${where}`, () => {
    it('after devsuite was stopped mid-upload and started again goes on from the first chunk it lacks', () =>
      cases.retryAfterRestart());
    it("with devsuite stopped, a dropped file's failure stays the last notice and the heading ends", () =>
      cases.dropWithDevsuiteStopped());
    it('of a file that changed on disk meanwhile is refused, the digest telling', () =>
      cases.retryOfChangedFile());
  });
  describe(`progress of a large file${where}`, () => {
    it('shows the share and the time left in the heading', () => cases.timeLeftOfLargeFile());
  });
}
