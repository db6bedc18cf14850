// The Finder's preview pane, drops and uploads inside the real host window (WebKitGTK under Xvfb),
// through WebKitWebDriver: previews with "Open PDF" going to the PDF Viewer (never to the system
// opener), files dropped on a folder, on Recent and on a stack, a batch with a failing file, the
// progress heading while devsuite holds a chunk, items dragged onto each kind of target by script, and
// one drag with the real pointer through xdotool.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startDevsuite } from '../support/devsuite.js';
import { repoRoot } from '../support/paths.js';
import { startXvfb } from '../support/xvfb.js';
import { startDriver } from '../support/webdriver.js';
import { eventually, hostBinary, makeHostEnv, xdotool } from '../support/host.js';
import { installRecordingOpener } from './navigation_recorder.js';
import { desktopDriver } from './desktop_host.js';
import {
  HOLD_CHUNK_BYTES,
  HOLD_ENV,
  dragItemInPage,
  dropFilesInPage,
  recordToastsInPage,
  releaseHeldChunk,
  scriptCall,
} from '../browser/finder_drop.js';

const axeSource = readFileSync(path.join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');
const view = 'section[aria-labelledby="wt-finder"] .finder';
const pane = `${view} .f-pv`;
const shots = process.env.VL_SHOTS_DIR;

let devsuite;
let xvfb;
let host;
let recorder;
let driver;
let session;
let d;

beforeAll(async () => {
  devsuite = await startDevsuite({ env: HOLD_ENV });
  xvfb = await startXvfb();
  host = makeHostEnv(xvfb.display);
  recorder = installRecordingOpener(host.dirs);
  driver = await startDriver({ env: host.env });
  session = await driver.newSession({ binary: hostBinary, args: ['--automation'] });
  d = desktopDriver(driver, session);
  await d.signIn();
  await d.js(scriptCall(recordToastsInPage));
  // Object URLs still alive, counted from here on.
  await d.js(`
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    window.vlUrls = new Set();
    URL.createObjectURL = (blob) => { const url = create(blob); window.vlUrls.add(url); return url; };
    URL.revokeObjectURL = (url) => { window.vlUrls.delete(url); revoke(url); };`);
});

afterAll(async () => {
  await session?.delete();
  await driver?.stop();
  await xvfb?.stop();
  await eventually(
    () => {
      host?.cleanup();
      return true;
    },
    { what: 'the private folders removed' },
  );
  await devsuite?.stop();
});

const q = JSON.stringify;
const text = (selector) => d.js(`return document.querySelector(${q(selector)})?.textContent ?? null;`);
const toastsSoFar = () => d.js('return window.vlToasts.length;');
// Waits for `count` more notices after `since`, and answers them.
async function toastsAfter(since, count) {
  await d.until(`return window.vlToasts.length >= ${since + count};`, `${count} notices`);
  return d.js(`return window.vlToasts.slice(${since});`);
}

async function axeViolations(selector) {
  await d.js(axeSource);
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     axe.run({ include: [${q(selector)}] }, { resultTypes: ['violations'] })
       .then((r) => done(r.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.html) }))));`,
  );
}

async function settled() {
  await d.until(
    `const items = document.querySelector(${q(`${view} .f-items`)}); return !!items && !items.hasAttribute('aria-busy');`,
    'the listing',
  );
}

// Opens the main Finder window from the dock at the root, in a fresh view.
async function openFinderAtRoot() {
  if (await d.js(`return !!document.querySelector(${q(view)});`)) {
    await d.click('section[aria-labelledby="wt-finder"] .wb-close');
  }
  await d.click('.dock-ul [data-id="finder"]');
  await settled();
}

const itemSel = (name) => `${view} .f-it[title=${q(name)}]`;

async function openFolder(name) {
  await d.js(
    `document.querySelector(${q(itemSel(name))}).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`,
  );
  await d.until(`return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(name)};`, name);
  await settled();
}

async function go(sidebarSelector, title) {
  await d.click(`${view} .f-side ${sidebarSelector}`);
  await d.until(`return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(title)};`, title);
  await settled();
}

const dropFiles = (selector, specs, opts = {}) => d.js(scriptCall(dropFilesInPage), [selector, specs, opts]);
const background = `${view} .f-items`;
const corner = { at: [0.95, 0.95] };

async function driveList(parentId) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const session = JSON.parse(localStorage.getItem('vl-dash-session'));
     fetch('/api/drive/v1/list' + (arguments[0] ? '?parent=' + arguments[0] : ''), { headers: { Authorization: 'Bearer ' + session.access_token } })
       .then((r) => r.json()).then((j) => done(j.items));`,
    [parentId],
  );
}

describe('the preview pane in the host', () => {
  it('previews text and pictures, and opens a PDF in the PDF Viewer, never through the system', async () => {
    await openFinderAtRoot();
    await d.click(`${view} .f-prev`);
    await d.click(itemSel('Notes.txt'));
    await d.until(
      `return document.querySelector(${q(`${pane} pre.pv-txt`)})?.textContent.startsWith('Call the printer');`,
      'the text',
    );
    await d.click(itemSel('Getting Started.pdf'));
    await d.until(
      `return document.querySelector(${q(`${pane} h4`)})?.textContent === 'Getting Started.pdf';`,
      'the PDF',
    );
    expect(
      await d.js(
        `return [...document.querySelectorAll(${q(`${pane} .pv-acts > *`)})].map((e) => e.textContent);`,
      ),
    ).toEqual(['Open PDF', 'Download']);
    expect(await axeViolations('#wins')).toEqual([]);
    await d.click(`${pane} .pv-pdf`);
    await d.until('return !!document.querySelector(".viewer.v-pdf canvas.vw-page");', 'the PDF Viewer');
    expect(recorder.opened()).toEqual([]);

    await openFinderAtRoot();
    await d.click(`${view} .f-prev`);
    await openFolder('Photos');
    await d.click(itemSel('Landscape.png'));
    await d.until(
      `const img = document.querySelector(${q(`${pane} .pv-media img`)}); return !!img && img.complete && img.naturalWidth > 0;`,
      'the picture',
    );
    if (shots) await d.screenshot(`${shots}/host-finder-preview.png`);
    expect(await d.js('return window.vlUrls.size;')).toBe(1);
    await d.click('section[aria-labelledby="wt-finder"] .wb-close');
    expect(await d.js('return window.vlUrls.size;')).toBe(0);
  });
});

describe('files from the computer in the host', () => {
  it('go into a folder dropped on, are refused on Recent and go to the root from a stack', async () => {
    await openFinderAtRoot();
    let since = await toastsSoFar();
    const onFolder = await dropFiles(itemSel('Music'), [{ name: 'host-folder.txt', text: 'hi' }]);
    expect(onFolder.accepted).toEqual({ enter: true, over: true });
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Uploaded host-folder.txt', bad: false }]);
    const music = (await driveList(null)).find((n) => n.name === 'Music');
    expect((await driveList(music.id)).map((n) => n.name)).toContain('host-folder.txt');

    await go('[data-go="recent"]', 'Recent');
    since = await toastsSoFar();
    await dropFiles(background, [{ name: 'host-recent.txt', text: 'x' }], corner);
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Open a folder to upload into it.', bad: true }]);

    await go('[data-stack="documents"]', 'Documents');
    since = await toastsSoFar();
    await dropFiles(background, [{ name: 'host-stack.txt', text: 'x' }], corner);
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Uploaded host-stack.txt', bad: false }]);
    expect((await driveList(null)).map((n) => n.name)).toContain('host-stack.txt');
    expect((await driveList(null)).map((n) => n.name)).not.toContain('host-recent.txt');
  });

  it('go on after a failed file and reload the view once', async () => {
    await openFinderAtRoot();
    await openFolder('Old Stuff');
    await d.js('performance.clearResourceTimings(); performance.setResourceTimingBufferSize(1000);');
    const since = await toastsSoFar();
    await dropFiles(
      background,
      [
        { name: 'one.txt', text: '1' },
        { name: '..', text: '2' },
        { name: 'three.txt', text: '3' },
      ],
      corner,
    );
    expect(await toastsAfter(since, 3)).toEqual([
      { text: 'Uploaded one.txt', bad: false },
      { text: '..: ".." can\'t be used as a name.', bad: true },
      { text: 'Uploaded three.txt', bad: false },
    ]);
    await d.until(
      `return document.querySelector(${q(`${view} .f-name`)}).textContent === 'Old Stuff';`,
      'the title back',
    );
    await d.until(`return !!document.querySelector(${q(itemSel('three.txt'))});`, 'the reloaded listing');
    const lists = await d.js(
      "return performance.getEntriesByType('resource').filter((e) => e.name.includes('/drive/v1/list')).length;",
    );
    expect(lists).toBe(1);
  });

  it('show the running file and its percentage in the heading while devsuite holds a chunk', async () => {
    await openFinderAtRoot();
    const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
    const since = await toastsSoFar();
    await dropFiles(background, [{ name: 'host-big.bin', size }], corner);
    const heading = `Uploading host-big.bin ${Math.round((HOLD_CHUNK_BYTES / size) * 100)}%`;
    await d.until(
      `return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(heading)};`,
      heading,
    );
    expect(await text('section[aria-labelledby="wt-finder"] .win-title')).toBe('My Drive');
    expect(await axeViolations('#wins')).toEqual([]);
    if (shots) await d.screenshot(`${shots}/host-finder-upload.png`);
    await releaseHeldChunk();
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Uploaded host-big.bin', bad: false }]);
    await d.until(
      `return document.querySelector(${q(`${view} .f-name`)}).textContent === 'My Drive';`,
      'the title back',
    );
  });
});

describe('dragging items in the host', () => {
  const dragItem = (name, target) => d.js(scriptCall(dragItemInPage), [view, name, target]);

  // A fresh folder holding a sub-folder "Inbox" and one new file, shown in the main Finder window.
  async function freshCase(file) {
    await openFinderAtRoot();
    const name = `Drag ${Date.now()}`;
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const s = JSON.parse(localStorage.getItem('vl-dash-session'));
       const headers = { Authorization: 'Bearer ' + s.access_token, 'Content-Type': 'application/json' };
       const mkdir = (name, parentId) =>
         fetch('/api/drive/v1/folders', { method: 'POST', headers, body: JSON.stringify({ name, parentId }) })
           .then((r) => r.json());
       mkdir(arguments[0], null).then((f) => mkdir('Inbox', f.node.id)).then(() => done(true));`,
      [name],
    );
    await d.click(`${view} .f-path button[data-i="0"]`);
    await settled();
    await openFolder(name);
    await dropFiles(background, [{ name: file, text: 'x' }], corner);
    await d.until(`return !!document.querySelector(${q(itemSel(file))});`, 'the new file');
  }

  it.each([
    ['a folder', itemSel('Inbox'), 'Moved to Inbox'],
    ['the path bar’s My Drive', `${view} .f-path button[data-i="0"]`, 'Moved to My Drive'],
    ['the sidebar’s My Drive', `${view} .f-side [data-go="root"]`, 'Moved to My Drive'],
    ['the sidebar’s Trash', `${view} .f-side [data-go="trash"]`, null],
  ])('onto %s', async (_name, target, notice) => {
    const file = `drag-${Date.now()}.txt`;
    await freshCase(file);
    const since = await toastsSoFar();
    const result = await dragItem(file, target);
    expect(result.accepted).toBe(true);
    expect(result.types).toEqual(expect.arrayContaining(['application/x-vl-node', 'text/plain']));
    const shown = await toastsAfter(since, 1);
    expect(shown[0]).toEqual({ text: notice ?? `Moved “${file}” to Trash`, bad: false });
    await d.until(`return !document.querySelector(${q(itemSel(file))});`, 'the item gone');
  });

  it('moves an item dragged with the real pointer onto a folder', async () => {
    await openFinderAtRoot();
    const env = host.env;
    // Where the page's client area lies on the screen: move the pointer and see where the page sees it.
    await d.js(
      'window.addEventListener("mousemove", (e) => { window.vlPointer = [e.clientX, e.clientY]; });',
    );
    await xdotool(env, 'mousemove', '400', '300');
    await xdotool(env, 'mousemove', '401', '301');
    const [cx, cy] = await d.until('return window.vlPointer;', 'the pointer in the page');
    const [ox, oy] = [401 - cx, 301 - cy];
    const centre = (selector) =>
      d.js(
        `const r = document.querySelector(${q(selector)}).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
      );
    const [fx, fy] = await centre(itemSel('Notes.txt'));
    const [tx, ty] = await centre(itemSel('Documents'));
    const since = await toastsSoFar();
    await xdotool(env, 'mousemove', String(Math.round(fx + ox)), String(Math.round(fy + oy)));
    await xdotool(env, 'mousedown', '1');
    const steps = 20;
    for (let i = 1; i <= steps; i += 1) {
      const x = fx + ((tx - fx) * i) / steps + ox;
      const y = fy + ((ty - fy) * i) / steps + oy;
      await xdotool(env, 'mousemove', String(Math.round(x)), String(Math.round(y)));
    }
    // WebKit fires only dragenter on the first move into the target; dragover comes with the next ones.
    for (const nudge of [2, 4, 6]) {
      await xdotool(
        env,
        'mousemove',
        String(Math.round(tx + ox + nudge)),
        String(Math.round(ty + oy + nudge)),
      );
    }
    await xdotool(env, 'mouseup', '1');
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Moved to Documents', bad: false }]);
    await d.until(
      `return !document.querySelector(${q(itemSel('Notes.txt'))});`,
      'Notes.txt gone from the root',
    );
    const documents = (await driveList(null)).find((n) => n.name === 'Documents');
    expect((await driveList(documents.id)).map((n) => n.name)).toContain('Notes.txt');
  });
});
