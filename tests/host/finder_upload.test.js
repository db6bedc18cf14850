// Stopping and resuming uploads from the Finder inside the real host window (WebKitGTK under Xvfb),
// through WebKitWebDriver against the real devsuite: Cancel between two chunks, during a commit and
// after the last file; Retry after devsuite was stopped in the middle of an upload and started again on
// the same data, checked by digest; the time left for a large file. In WebKit each chunk goes from
// memory through a worker of its own. Each case starts devsuite anew with the switches it needs.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { profile } from '../support/paths.js';
import { axeViolations } from '../support/axe.js';
import { hostScreenshot } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';
import { desktopDriver } from './desktop_host.js';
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
  scriptCall,
} from '../browser/finder_drop.js';

// Sign-in hashes a password and the first Finder window loads the page's modules: on a busy shared
// machine either can take most of a minute.
vi.setConfig({ testTimeout: 300000, hookTimeout: 300000 });
const patience = { timeoutMs: 120000 };

const view = 'section[aria-labelledby="wt-finder"] .finder';
const background = `${view} .f-items`;
const corner = { at: [0.95, 0.95], pattern: patternBytes.toString() };
const shots = process.env.VL_SHOTS_DIR;
const q = JSON.stringify;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let d;
let token;
const env = useHostSuite({ devsuite: { env: holdAt(1) }, session: true });

beforeAll(async () => {
  d = desktopDriver(env.driver, env.session);
  await d.signIn();
  token = await d.js('return JSON.parse(localStorage.getItem("vl-dash-session")).access_token;');
  await run(recordToastsInPage);
});

const until = (body, what) => d.until(body, what, patience);
const run = (fn, ...args) => d.js(scriptCall(fn), ...args);
const dropFiles = (files) => run(dropFilesInPage, background, files, corner);
const untilHeading = (pattern) =>
  until(
    `return new RegExp(${q(pattern.source ?? `^${pattern}$`)}).test(document.querySelector(${q(`${view} .f-name`)})?.textContent);`,
    `the heading ${pattern}`,
  );
const untilToast = (start) =>
  until(`return window.vlToasts.some((t) => t.text.startsWith(${q(start)}));`, start);
const toasts = () => d.js('return window.vlToasts;');

async function api(pathAndQuery) {
  const response = await fetch(`${profile.VL_API_BASE}/drive/v1${pathAndQuery}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (!response.ok) throw new Error(`${pathAndQuery}: ${response.status}`);
  return response;
}
const rootNamed = async (name) =>
  (await (await api('/list')).json()).items.filter((n) => n.name === name || n.name.startsWith(`${name} (`));

// devsuite with `env` on the data of the one before, the main Finder window fresh at the root, and
// nothing recorded yet.
async function start(devsuiteEnv) {
  await env.devsuite.restart({ env: devsuiteEnv, crash: true });
  if (await d.js(`return !!document.querySelector(${q(view)});`)) {
    await d.click('section[aria-labelledby="wt-finder"] .wb-close');
    await until(`return !document.querySelector(${q(view)});`, 'the Finder window closed');
  }
  await d.click('.dock-ul [data-id="finder"]');
  await until(
    `const a = document.querySelector(${q(background)}); return !!a && !a.hasAttribute('aria-busy');`,
    'the listing',
  );
  // One recorder for the whole file (each would record every notice); each case starts a new list.
  await d.js('window.vlToasts = [];');
  await run(recordChunkSendsInPage);
}

describe('Cancel in the host', () => {
  it('between two chunks stops the file, starts none after it and leaves no part of it', async () => {
    await start(holdAt(1));
    const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
    await dropFiles([
      { name: 'host-cut.bin', size, seed: 5 },
      { name: 'host-never.txt', text: 'never' },
    ]);
    await untilHeading(`Uploading host-cut.bin ${Math.round((HOLD_CHUNK_BYTES / size) * 100)}%`);
    expect(await d.js(`return document.querySelector(${q(`${view} .f-cancel`)}).textContent;`)).toBe(
      'Cancel',
    );
    expect(await axeViolations(env.session, `${view} .f-tool`)).toEqual([]);
    if (shots) await hostScreenshot(env.session, `${shots}/host-finder-upload-cancel.png`);
    await d.click(`${view} .f-cancel`);
    await untilToast('Upload cancelled.');
    await releaseHeldChunk();
    expect((await toasts()).at(-1)).toEqual({
      text: 'Upload cancelled. Not uploaded: host-cut.bin and host-never.txt.',
      bad: false,
    });
    await untilHeading('My Drive');
    expect(await d.js(`return document.querySelectorAll(${q(`${view} .f-cancel`)}).length;`)).toBe(0);
    expect(await rootNamed('host-cut.bin')).toEqual([]);
    expect(await rootNamed('host-never.txt')).toEqual([]);
    expect(partialFiles(env.devsuite.dataDir)).toEqual([]);
    expect(await d.js('return window.vlChunkSends;')).toEqual([0, 1]);
  });

  it('during a commit lets that file be stored once and starts none after it', async () => {
    await start(holdAt('commit'));
    await dropFiles([
      { name: 'host-kept.txt', text: 'kept' },
      { name: 'host-skipped.txt', text: 'skipped' },
    ]);
    await untilHeading('Uploading host-kept.txt 100%');
    await d.click(`${view} .f-cancel`);
    await releaseHeldChunk();
    await untilToast('Upload cancelled.');
    expect(await toasts()).toEqual([
      { text: 'Uploaded host-kept.txt', bad: false },
      { text: 'Upload cancelled. Uploaded host-kept.txt. Not uploaded: host-skipped.txt.', bad: false },
    ]);
    await untilHeading('My Drive');
    expect((await rootNamed('host-kept.txt')).map((n) => n.name)).toEqual(['host-kept.txt']);
    expect(await rootNamed('host-skipped.txt')).toEqual([]);
    expect(partialFiles(env.devsuite.dataDir)).toEqual([]);
  });

  it('after the last file has gone changes nothing', async () => {
    await start(holdAt(1));
    await run(cancelOnNoticeInPage, view, 'Uploaded host-last.txt');
    await dropFiles([{ name: 'host-last.txt', text: 'last' }]);
    await untilToast('Uploaded host-last.txt');
    await untilHeading('My Drive');
    expect(await d.js('return window.vlCancelPressed;')).toBe(true);
    expect(await toasts()).toEqual([{ text: 'Uploaded host-last.txt', bad: false }]);
    expect((await rootNamed('host-last.txt')).map((n) => n.name)).toEqual(['host-last.txt']);
  });
});

describe('Retry in the host', () => {
  it('after devsuite was stopped mid-upload and started again goes on from the first chunk it lacks', async () => {
    await start(holdAt(2));
    const size = HOLD_CHUNK_BYTES * 5 + 77;
    const name = `host-resumed-${Date.now()}.bin`;
    await dropFiles([{ name, size, seed: 13 }]);
    await untilHeading(`Uploading ${name} ${Math.round(((HOLD_CHUNK_BYTES * 2) / size) * 100)}%`);
    await env.devsuite.restart({ env: holdAt('none'), crash: true });
    await untilToast(name);
    expect((await toasts()).at(-1)).toEqual({
      text: `${name}: Can't reach Velmora Drive. Check your connection.`,
      bad: true,
    });
    await untilHeading('My Drive');
    await d.click('#toast button');
    await untilToast(`Uploaded ${name}`);
    const nodes = await rootNamed(name);
    expect(nodes.map((n) => [n.name, n.size])).toEqual([[name, size]]);
    const stored = new Uint8Array(await (await api(`/nodes/${nodes[0].id}/content`)).arrayBuffer());
    expect(sha256(stored)).toBe(sha256(patternBytes(size, 13)));
    expect(await d.js('return window.vlChunkSends;')).toEqual([0, 1, 2, 3, 4, 5]);
    expect(partialFiles(env.devsuite.dataDir)).toEqual([]);
  });
});

describe('with devsuite stopped', () => {
  it("a dropped file's failure stays the last notice and the heading ends; Retry stores it once devsuite is back", async () => {
    await start(holdAt('none'));
    await env.devsuite.halt({ crash: true });
    try {
      await dropFiles([{ name: 'host-hello.txt', text: 'hello' }]);
      await untilToast('host-hello.txt');
      await untilHeading('My Drive');
      // The reload found the service gone too, and says so in the item area rather than a notice.
      await until(
        `const a = document.querySelector(${q(background)}); return !a.hasAttribute('aria-busy') && !!a.querySelector('[role="alert"]');`,
        'the listing failed',
      );
      expect(await toasts()).toEqual([
        { text: "host-hello.txt: Can't reach Velmora Drive. Check your connection.", bad: true },
      ]);
      expect(await d.js('return document.querySelector("#toast button")?.textContent;')).toBe('Retry');
    } finally {
      await env.devsuite.resume({ env: holdAt('none') });
    }
    await d.click('#toast button');
    await untilToast('Uploaded host-hello.txt');
    expect((await rootNamed('host-hello.txt')).map((n) => n.name)).toEqual(['host-hello.txt']);
  });
});

describe('progress of a large file in the host', () => {
  it('shows the share and the time left in the heading', async () => {
    await start(holdAt(1, 32 * 1048576));
    const dir = mkdtempSync(path.join(tmpdir(), 'vl-host-large-'));
    try {
      const file = path.join(dir, 'host-large.bin');
      writeFileSync(file, Buffer.alloc(101 * 1048576, 2));
      await d.js(
        "const i = document.createElement('input'); i.type = 'file'; i.id = 'vl-test-pick'; i.setAttribute('aria-label', 'File to upload'); document.body.append(i);",
      );
      await env.session.chooseFiles('#vl-test-pick', [file]);
      await d.js(
        "window.vlPicked = document.getElementById('vl-test-pick').files[0]; document.getElementById('vl-test-pick').remove();",
      );
      await dropFiles([{ picked: true }]);
      await untilHeading(/^Uploading host-large\.bin 32% · \d+ (s|min) left$/);
      await releaseHeldChunk();
      await untilToast('Uploaded host-large.bin');
      await untilHeading('My Drive');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
