// The Finder's preview pane, drops and uploads inside the real host window (WebKitGTK under Xvfb),
// through WebKitWebDriver against the real devsuite: previews of each kind with their details, "Open PDF"
// going to the PDF Viewer (never to the system opener), a late preview answer dropped, object URLs
// balanced; files dropped on a folder, on Recent and on a stack, a batch with a failing file, the
// progress heading while devsuite holds a chunk; items dragged onto each kind of target by script, and
// one drag with the real pointer through xdotool.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { profile } from '../support/paths.js';
import { axeViolations } from '../support/axe.js';
import { hostScreenshot } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';
import { installRecordingOpener } from './navigation_recorder.js';
import { desktopDriver } from './desktop_host.js';
import { hoverDrag, realPointer, recordDragInPage, startDrag } from './real_pointer.js';
import {
  HOLD_CHUNK_BYTES,
  HOLD_ENV,
  dragItemInPage,
  dropFilesInPage,
  recordToastsInPage,
  releaseHeldChunk,
  scriptCall,
} from '../browser/finder_drop.js';
import { recordDigestWorkersInPage } from '../browser/drive_page.js';

// Sign-in hashes a password and the first Finder window loads the page's modules: on a busy shared
// machine either can take most of a minute.
vi.setConfig({ testTimeout: 300000, hookTimeout: 300000 });
const patience = { timeoutMs: 120000 };

const view = 'section[aria-labelledby="wt-finder"] .finder';
const pane = `${view} .f-pv`;
const shots = process.env.VL_SHOTS_DIR;
const q = JSON.stringify;

// Runs in the page: from now on window.vlPageEvents lists, with their times, the page's uncaught errors
// and rejections, clicks, and windows added and removed, for a failure to tell what happened last.
function recordPageEventsInPage() {
  window.vlPageEvents = [];
  const note = (text) => window.vlPageEvents.push(`${Math.round(performance.now())} ${text}`);
  window.addEventListener('error', (e) => note(`error ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => note(`rejection ${e.reason?.stack ?? e.reason}`));
  document.addEventListener(
    'click',
    (e) =>
      note(
        `click ${e.target.closest?.('[data-id], button, .f-it')?.outerHTML.slice(0, 80) ?? e.target.nodeName}`,
      ),
    true,
  );
  new MutationObserver((records) => {
    for (const record of records) {
      for (const n of record.addedNodes)
        if (n.classList?.contains('win')) note(`opened ${n.getAttribute('aria-labelledby')}`);
      for (const n of record.removedNodes)
        if (n.classList?.contains('win')) note(`closed ${n.getAttribute('aria-labelledby')}`);
    }
  }).observe(document.getElementById('wins') ?? document.body, { subtree: true, childList: true });
}

let recorder;
let d;
let token;
const env = useHostSuite({
  devsuite: { env: HOLD_ENV },
  // Whatever the page hands to the system lands in this log instead of the developer's programs.
  prepare: (parts) => {
    recorder = installRecordingOpener(parts.host.dirs);
  },
  session: true,
});

beforeAll(async () => {
  d = desktopDriver(env.driver, env.session);
  await d.signIn();
  token = await d.js('return JSON.parse(localStorage.getItem("vl-dash-session")).access_token;');
  await d.js(scriptCall(recordToastsInPage));
  await d.js(scriptCall(recordPageEventsInPage));
  // Object URLs still alive, counted from here on.
  await d.js(`
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    window.vlUrls = new Set();
    URL.createObjectURL = (blob) => { const url = create(blob); window.vlUrls.add(url); return url; };
    URL.revokeObjectURL = (url) => { window.vlUrls.delete(url); revoke(url); };`);
});

const until = (body, what) => d.until(body, what, patience);

// The drive as the signed-in account sees it, asked from here rather than through the page under test.
async function api(pathAndQuery, init = {}) {
  const response = await fetch(`${profile.VL_API_BASE}/drive/v1${pathAndQuery}`, {
    ...init,
    headers: { Authorization: `Bearer ${token}`, ...(init.headers ?? {}) },
  });
  if (!response.ok) throw new Error(`${pathAndQuery}: ${response.status} ${await response.text()}`);
  return response.json();
}
const jsonInit = (method, body) => ({
  method,
  body: JSON.stringify(body),
  headers: { 'Content-Type': 'application/json' },
});
const namesIn = async (parentId) =>
  (await api(`/list${parentId ? `?parent=${encodeURIComponent(parentId)}` : ''}`)).items.map((n) => n.name);
const nodeNamed = async (name, parentId = null) =>
  (await api(`/list${parentId ? `?parent=${encodeURIComponent(parentId)}` : ''}`)).items.find(
    (n) => n.name === name,
  );
const mkdir = async (name, parentId = null) =>
  (await api('/folders', jsonInit('POST', { name, parentId }))).node;

// A small text file made through the service's own upload steps.
async function makeFile(name, parentId, text = name) {
  const body = Buffer.from(text);
  const upload = await api(
    '/uploads',
    jsonInit('POST', { parentId, name, size: body.length, mime: null, device: 'test', onConflict: 'copy' }),
  );
  await api(`/uploads/${encodeURIComponent(upload.id)}/chunks/0`, {
    method: 'PUT',
    body,
    headers: { 'Content-Type': 'application/octet-stream' },
  });
  const sha256 = createHash('sha256').update(body).digest('hex');
  return (await api(`/uploads/${encodeURIComponent(upload.id)}/commit`, jsonInit('POST', { sha256 }))).node;
}

const text = (selector) => d.js(`return document.querySelector(${q(selector)})?.textContent ?? null;`);
const heading = () => text(`${view} .f-name`);
const toastsSoFar = () => d.js('return window.vlToasts.length;');
// Waits for `count` more notices after `since`, and answers them.
async function toastsAfter(since, count) {
  await until(`return window.vlToasts.length >= ${since + count};`, `${count} notices`);
  return d.js(`return window.vlToasts.slice(${since});`);
}

async function settled() {
  try {
    await until(
      `const items = document.querySelector(${q(`${view} .f-items`)}); return !!items && !items.hasAttribute('aria-busy');`,
      'the listing',
    );
  } catch (error) {
    // A listing that never ends is rare here; say what the window and the page's requests were left
    // in, which windows there are, and what the page saw last (errors, clicks, windows coming and going).
    const state = await d
      .js(
        `const v = document.querySelector(${q(view)});
         const done = performance.getEntriesByType('resource').slice(-4).map((e) => e.name);
         return JSON.stringify({ window: !!v, busy: v?.querySelector('.f-items')?.getAttribute('aria-busy') ?? null,
           heading: v?.querySelector('.f-name')?.textContent ?? null, notices: window.vlToasts, lastRequestsDone: done,
           windows: [...document.querySelectorAll('#wins .win')].map((w) => w.getAttribute('aria-labelledby') + (w.hidden ? ' hidden' : '')),
           events: window.vlPageEvents.slice(-30) });`,
      )
      .catch((readError) => `unreadable: ${readError.message}`);
    throw new Error(`${error.message}; left in ${state}`, { cause: error });
  }
}

async function closeFinder() {
  if (await d.js(`return !!document.querySelector(${q(view)});`)) {
    await d.click('section[aria-labelledby="wt-finder"] .wb-close');
    await until(`return !document.querySelector(${q(view)});`, 'the Finder window closed');
  }
}

// Opens the main Finder window from the dock at the root, in a fresh view.
async function openFinderAtRoot() {
  await closeFinder();
  await d.click('.dock-ul [data-id="finder"]');
  await settled();
}

const itemSel = (name) => `${view} .f-it[title=${q(name)}]`;

async function openFolder(name) {
  await d.js(
    `document.querySelector(${q(itemSel(name))}).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`,
  );
  await until(`return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(name)};`, name);
  await settled();
}

// Opens the main Finder window at `folder` (a folder of the root, or the root for ''), pane open.
async function openWithPane(folder) {
  await openFinderAtRoot();
  if (folder) await openFolder(folder);
  await d.click(`${view} .f-prev`);
  await until(`return !document.querySelector(${q(pane)}).hidden;`, 'the preview pane');
}

async function select(name) {
  await d.click(itemSel(name));
  await until(`return document.querySelector(${q(`${pane} h4`)})?.textContent === ${q(name)};`, name);
}

const details = () =>
  d.js(`return [...document.querySelectorAll(${q(`${pane} dd`)})].map((e) => e.textContent);`);
const actions = () =>
  d.js(`return [...document.querySelectorAll(${q(`${pane} .pv-acts > *`)})].map((e) => e.textContent);`);

// In-page conditions that the content is really shown: pictures decoded, media with metadata read.
const shownImage = (name) =>
  `const img = document.querySelector(${q(`${pane} .pv-media img`)});
   return img?.alt === ${q(name)} && img.src.startsWith('blob:') && img.complete && img.naturalWidth > 0;`;
const shownMedia = (tag, name) =>
  `const el = document.querySelector(${q(`${pane} .pv-media ${tag}`)});
   return el?.getAttribute('aria-label') === ${q(name)} && el.controls && el.readyState >= 1;`;
const shownText = (start) =>
  `const pre = document.querySelector(${q(`${pane} .pv-media pre.pv-txt`)});
   return !!pre && pre.tabIndex === 0 && pre.textContent.startsWith(${q(start)});`;

describe('the preview pane in the host', () => {
  it.each([
    ['', 'Notes.txt', 'text/plain', shownText('Call the printer on Monday.')],
    ['Photos', 'Landscape.png', 'image/png', shownImage('Landscape.png')],
    ['Photos', 'Logo.svg', 'image/svg+xml', shownImage('Logo.svg')],
    ['', 'Welcome.webm', 'video/webm', shownMedia('video', 'Welcome.webm')],
    ['Music', 'Chime.wav', 'audio/wav', shownMedia('audio', 'Chime.wav')],
  ])('%s/%s shows its details and its content', async (folder, name, mime, shown) => {
    await openWithPane(folder);
    await select(name);
    expect((await details())[0]).toBe(mime);
    expect(await actions()).toEqual(['Download']);
    await until(shown, `the content of ${name}`);
    if (name === 'Landscape.png' && shots)
      await hostScreenshot(env.session, `${shots}/host-finder-preview.png`);
  });

  it('offers Open PDF first, which opens the PDF Viewer and hands nothing to the system', async () => {
    await openWithPane('');
    await select('Getting Started.pdf');
    expect(await actions()).toEqual(['Open PDF', 'Download']);
    expect(await d.js(`return document.querySelectorAll(${q(`${pane} a`)}).length;`)).toBe(0);
    expect(await axeViolations(env.session, '#wins')).toEqual([]);
    await d.click(`${pane} .pv-pdf`);
    await until('return !!document.querySelector(".viewer.v-pdf canvas.vw-page");', 'the PDF Viewer');
    expect(await d.js('return document.querySelectorAll(\'a[href^="blob:"]\').length;')).toBe(0);
    expect(recorder.opened()).toEqual([]);
    await d.click('section[aria-labelledby^="wt-"]:has(.viewer.v-pdf) .wb-close');
    await until('return !document.querySelector(".viewer.v-pdf");', 'the PDF Viewer closed');
  });

  it('drops a picture that arrives after the selection moved on', async () => {
    await openWithPane('Photos');
    const slow = await nodeNamed('Landscape.png', (await nodeNamed('Photos')).id);
    // The page's own request for the first picture's content waits until the test lets it go.
    await d.js(
      `const id = arguments[0];
       const real = window.fetch;
       window.vlRealFetch = real;
       window.vlLate = { release: null, done: false };
       window.fetch = (input, init) => {
         const url = String(input?.url ?? input);
         if (!url.includes('/nodes/' + encodeURIComponent(id) + '/content')) return real(input, init);
         return new Promise((resolve) => { window.vlLate.release = resolve; }).then(() => {
           const answer = real(input, init);
           answer.then((r) => r.clone().blob()).then(() => { window.vlLate.done = true; });
           return answer;
         });
       };`,
      slow.id,
    );
    try {
      await d.click(itemSel('Landscape.png'));
      await until('return !!window.vlLate.release;', 'the held request');
      await select('Logo.svg');
      await until(shownImage('Logo.svg'), 'the second picture');
      await d.js('window.vlLate.release();');
      await until('return window.vlLate.done;', 'the late answer');
      await env.session.executeAsync(
        'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
      );
      expect(
        await d.js(`return [...document.querySelectorAll(${q(`${pane} .pv-media img`)})].map((e) => e.alt);`),
      ).toEqual(['Logo.svg']);
      expect(await d.js('return window.vlUrls.size;')).toBe(1);
    } finally {
      await d.js('if (window.vlRealFetch) window.fetch = window.vlRealFetch;');
    }
  });

  it('revokes every URL it made once the pane moves on, closes and the window closes', async () => {
    await openWithPane('Photos');
    for (const name of ['Landscape.png', 'Desk.jpg', 'Logo.svg']) {
      await select(name);
      await until(shownImage(name), name);
      expect(await d.js('return window.vlUrls.size;')).toBe(1);
    }
    await d.click(`${view} .f-prev`);
    expect(await d.js('return window.vlUrls.size;')).toBe(0);
    await d.click(`${view} .f-prev`);
    await until(shownImage('Logo.svg'), 'the picture again');
    expect(await d.js('return window.vlUrls.size;')).toBe(1);
    await closeFinder();
    expect(await d.js('return window.vlUrls.size;')).toBe(0);
  });
});

// Goes to a place of the sidebar and waits for its listing.
async function go(sidebarSelector, title) {
  await d.click(`${view} .f-side ${sidebarSelector}`);
  await until(`return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(title)};`, title);
  await settled();
}

const dropFiles = (selector, specs, opts = {}) => d.js(scriptCall(dropFilesInPage), selector, specs, opts);
const background = `${view} .f-items`;
const corner = { at: [0.95, 0.95] };

describe('files from the computer in the host', () => {
  // [case, how to get there, where the files are dropped, the notice, the folder they land in or
  // undefined where nothing may land]
  it.each([
    [
      'a folder',
      async () => {},
      itemSel('Music'),
      'Uploaded {name}',
      async () => (await nodeNamed('Music')).id,
    ],
    [
      'a stack, whose files go to the root',
      () => go('[data-stack="documents"]', 'Documents'),
      background,
      'Uploaded {name}',
      async () => null,
    ],
    [
      'Recent, which refuses them',
      () => go('[data-go="recent"]', 'Recent'),
      background,
      'Open a folder to upload into it.',
      undefined,
    ],
  ])('dropped on %s', async (_case, goThere, target, notice, landsIn) => {
    await openFinderAtRoot();
    await goThere();
    const name = `host-drop-${Date.now()}.txt`;
    const since = await toastsSoFar();
    const result = await dropFiles(target, [{ name, text: 'hi' }], target === background ? corner : {});
    expect(result.after.dropping).toBe(false);
    const shown = await toastsAfter(since, 1);
    expect(shown).toEqual([{ text: notice.replace('{name}', name), bad: !landsIn }]);
    if (landsIn) {
      expect(result.accepted).toEqual({ enter: true, over: true });
      expect(await namesIn(await landsIn())).toContain(name);
      // The view that took the drop lists again: a text file is one of the Documents stack's too.
      if (target === background) await until(`return !!document.querySelector(${q(itemSel(name))});`, name);
    } else {
      expect(await namesIn(null)).not.toContain(name);
    }
  });

  it('go on after a failed file and reload the view once', async () => {
    const folder = await mkdir(`Batch ${Date.now()}`);
    await openFinderAtRoot();
    await openFolder(folder.name);
    await d.js('performance.clearResourceTimings(); performance.setResourceTimingBufferSize(1000);');
    await d.js(scriptCall(recordDigestWorkersInPage));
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
    // The batch ends with the failure again, which the third file's notice had covered.
    expect(await toastsAfter(since, 4)).toEqual([
      { text: 'Uploaded one.txt', bad: false },
      { text: '..: ".." can\'t be used as a name.', bad: true },
      { text: 'Uploaded three.txt', bad: false },
      { text: '..: ".." can\'t be used as a name.', bad: true },
    ]);
    await until(`return !!document.querySelector(${q(itemSel('three.txt'))});`, 'the reloaded listing');
    await settled();
    expect(await heading()).toBe(folder.name);
    expect((await namesIn(folder.id)).sort()).toEqual(['one.txt', 'three.txt']);
    // Listings of this folder only: the desktop behind the Finder lists the root again on its own when
    // the drive changes.
    const lists = await d.js(
      "return performance.getEntriesByType('resource').filter((e) => e.name.includes('/drive/v1/list?parent=' + encodeURIComponent(arguments[0]))).length;",
      folder.id,
    );
    expect(lists).toBe(1);
    // WebKit too digests each stored file in a worker while it is sent; devsuite checked each digest.
    const sha256 = (text) => createHash('sha256').update(text).digest('hex');
    expect(await d.js('return window.vlDigests;')).toEqual([{ hex: sha256('1') }, { hex: sha256('3') }]);
  });

  it('show the running file and its percentage in the heading while devsuite holds a chunk', async () => {
    await openFinderAtRoot();
    const size = Math.round(HOLD_CHUNK_BYTES * 2.5);
    const since = await toastsSoFar();
    await dropFiles(background, [{ name: 'host-big.bin', size }], corner);
    const percent = `Uploading host-big.bin ${Math.round((HOLD_CHUNK_BYTES / size) * 100)}%`;
    await until(
      `return document.querySelector(${q(`${view} .f-name`)}).textContent === ${q(percent)};`,
      percent,
    );
    expect(await text('#live')).toBe('Uploading host-big.bin');
    expect(await text('section[aria-labelledby="wt-finder"] .win-title')).toBe('My Drive');
    expect(await axeViolations(env.session, '#wins')).toEqual([]);
    if (shots) await hostScreenshot(env.session, `${shots}/host-finder-upload.png`);
    await releaseHeldChunk();
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Uploaded host-big.bin', bad: false }]);
    await until(
      `return document.querySelector(${q(`${view} .f-name`)}).textContent === 'My Drive';`,
      'the title back',
    );
    expect(await namesIn(null)).toContain('host-big.bin');
  });
});

let caseNumber = 0;

// A fresh folder in the root holding a sub-folder "Inbox" and the file named, shown in the main Finder
// window; every case works in its own.
async function freshCase(file) {
  caseNumber += 1;
  const folder = await mkdir(`Drag ${caseNumber} ${Date.now()}`);
  const inbox = await mkdir('Inbox', folder.id);
  const node = await makeFile(file, folder.id);
  await openFinderAtRoot();
  await openFolder(folder.name);
  await until(`return !!document.querySelector(${q(itemSel(file))});`, 'the new file');
  return { folder, inbox, node };
}

describe('dragging items in the host', () => {
  const dragItem = (name, target) => d.js(scriptCall(dragItemInPage), view, name, target);

  // [target, its selector, the notice, where the item ends up: 'inbox', 'root' or 'trash']
  it.each([
    ['a folder', itemSel('Inbox'), 'Moved to Inbox', 'inbox'],
    ['the path bar’s My Drive', `${view} .f-path button[data-i="0"]`, 'Moved to My Drive', 'root'],
    ['the sidebar’s My Drive', `${view} .f-side [data-go="root"]`, 'Moved to My Drive', 'root'],
    ['the sidebar’s Trash', `${view} .f-side [data-go="trash"]`, 'Moved “{file}” to Trash', 'trash'],
  ])('onto %s', async (_name, target, notice, endsIn) => {
    const file = `drag-${Date.now()}.txt`;
    const { folder, inbox } = await freshCase(file);
    const since = await toastsSoFar();
    const result = await dragItem(file, target);
    expect(result.accepted).toBe(true);
    expect(result.types).toEqual(expect.arrayContaining(['application/x-vl-node', 'text/plain']));
    expect(await toastsAfter(since, 1)).toEqual([{ text: notice.replace('{file}', file), bad: false }]);
    await until(`return !document.querySelector(${q(itemSel(file))});`, 'the item gone');
    expect(await namesIn(folder.id)).toEqual(['Inbox']);
    expect(await namesIn(inbox.id)).toEqual(endsIn === 'inbox' ? [file] : []);
    expect((await namesIn(null)).includes(file)).toBe(endsIn === 'root');
  });

  it('shows a refused move with the service’s message alone', async () => {
    const file = `gone-${Date.now()}.txt`;
    const { node } = await freshCase(file);
    // Another window moved the item to the Trash; this view still shows it.
    await api(`/nodes/${encodeURIComponent(node.id)}/trash`, jsonInit('POST', {}));
    const since = await toastsSoFar();
    expect((await dragItem(file, itemSel('Inbox'))).accepted).toBe(true);
    expect(await toastsAfter(since, 1)).toEqual([
      { text: "Items in the Trash can't be moved. Put it back first.", bad: true },
    ]);
  });

  it('moves an item dragged with the real pointer onto a folder', async () => {
    const file = `pointer-${Date.now()}.txt`;
    const { inbox } = await freshCase(file);
    const pointer = await realPointer(d.js, env.host.env);
    await d.js(scriptCall(recordDragInPage));
    const since = await toastsSoFar();
    await startDrag(pointer, d.js, await pointer.centre(itemSel(file)), file);
    await hoverDrag(pointer, d.js, await pointer.centre(itemSel('Inbox')), 'Inbox');
    await pointer.up();
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Moved to Inbox', bad: false }]);
    await until(`return !document.querySelector(${q(itemSel(file))});`, 'the item gone');
    expect(await namesIn(inbox.id)).toEqual([file]);
  });

  it('moves a folder dragged with the real pointer onto a desktop folder icon, and the Finder follows', async () => {
    const stamp = Date.now();
    const dragged = await mkdir(`Carried ${stamp}`);
    await openFinderAtRoot();
    await until(`return !!document.querySelector(${q(itemSel(dragged.name))});`, 'the folder listed');
    // A folder made in the Finder is drawn on the desktop at once.
    await d.click(`${view} .f-new`);
    await until('return !!document.querySelector("#dlg-i");', 'the new folder prompt');
    await d.type('#dlg-i', `Desk ${stamp}`);
    await d.click('dialog.dlg .btn.pri');
    const target = await d.until(
      `return [...document.querySelectorAll('.icons [data-folder]')].find((b) => b.textContent === ${q(`Desk ${stamp}`)})?.dataset.folder ?? null;`,
      'the desktop icon',
      patience,
    );
    const icon = `.icons [data-folder=${q(target)}]`;
    // The window goes to the left of the screen, clear of the icons on the right.
    await d.js(`const win = document.querySelector(${q(view)}).closest('.win');
      win.style.left = '0px'; win.style.width = '560px';`);
    await until(
      `const r = document.querySelector(${q(icon)}).getBoundingClientRect();
       return document.querySelector(${q(icon)}).contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
      'the icon clear of the window',
    );
    const pointer = await realPointer(d.js, env.host.env);
    await d.js(scriptCall(recordDragInPage));
    const since = await toastsSoFar();
    await startDrag(pointer, d.js, await pointer.centre(itemSel(dragged.name)), dragged.name);
    // Only what follows counts: the drag over the icon, which has no item title.
    await d.js('window.vlDrag.length = 0;');
    await hoverDrag(pointer, d.js, await pointer.centre(icon), '');
    await pointer.up();
    expect(await toastsAfter(since, 1)).toEqual([{ text: 'Moved', bad: false }]);
    await until(
      `return !document.querySelector(${q(itemSel(dragged.name))});`,
      'the folder gone from the Finder',
    );
    expect(await namesIn(target)).toEqual([dragged.name]);
  });
});
