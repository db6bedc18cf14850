// Test helpers that run inside the viewer page (tests/browser/viewers_page.js builds them into it as
// window.vlt). They drive the product's own modules, found on window.vl.
import { referenceSheet } from './sheet_reference.js';

// Counts the object URLs the page makes and revokes from now on.
export function countObjectUrls() {
  if (window.vlUrls) return;
  const made = new Set();
  const counts = { made: 0, revoked: 0 };
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = create(blob);
    made.add(url);
    counts.made += 1;
    return url;
  };
  URL.revokeObjectURL = (url) => {
    if (made.delete(url)) counts.revoked += 1;
    revoke(url);
  };
  window.vlUrls = counts;
}

// Uploads a file made in the page (text, or base64 bytes) to the top level; resolves to its node.
export async function uploadFixture({ name, type, text, base64 }) {
  const body = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : text;
  return window.vl.upload.uploadFile(new File([body], name, { type }), null);
}

// The drive node called `name` (the search finds it wherever it is).
export async function nodeNamed(name) {
  const { items } = await window.vl.drive.driveApi.search(name);
  const node = items.find((n) => n.name === name);
  if (!node) throw new Error(`no node named ${name}`);
  return node;
}

// Opens `name` in `kind` (its default viewer when null), waits for the load and describes what the
// window shows. Media and pictures are waited for until the engine has actually decoded them.
export async function openAndDescribe([name, kind, node]) {
  const target = node ?? (await nodeNamed(name));
  await window.vl.viewers.openViewer(target, kind ?? undefined);
  const id = `view-${kind ?? window.vl.viewers.viewersFor(target)[0]}-${target.id}`;
  const record = window.vl.windows.listWindows().find((w) => w.id === id);
  const area = record.el.querySelector('.vw-c');
  const img = area.querySelector('img.vw-img');
  if (img) await img.decode();
  const media = area.querySelector('.vw-media');
  if (media && media.readyState < 1) {
    await new Promise((resolve, reject) => {
      media.addEventListener('loadedmetadata', resolve, { once: true });
      media.addEventListener('error', () => reject(new Error(`media error ${media.error?.code}`)), {
        once: true,
      });
    });
  }
  const pages = [...area.querySelectorAll('canvas.vw-page')];
  const pre = area.querySelector('pre.vw-txt');
  return {
    id: record.id,
    title: window.vl.windows.windowTitleText(record),
    width: record.el.style.width,
    bar: record.el.querySelector('.vw-n').textContent,
    alert: area.querySelector('[role="alert"]')?.textContent ?? null,
    empty: area.querySelector('.f-empty')?.textContent ?? null,
    info: area.querySelector('.launch')
      ? [...area.querySelectorAll('.launch p')].map((p) => p.textContent)
      : null,
    image: img ? { width: img.naturalWidth, alt: img.alt, src: img.src.slice(0, 5) } : null,
    media: media
      ? { tag: media.tagName.toLowerCase(), duration: media.duration > 0, src: media.src.slice(0, 5) }
      : null,
    pages: pages.length,
    firstPage: pages[0]?.getAttribute('aria-label') ?? null,
    lastPage: pages.at(-1)?.getAttribute('aria-label') ?? null,
    pageInk: pages[0] ? pages[0].width > 0 && pages[0].height > 0 : null,
    textLength: pre ? pre.textContent.length : null,
    textStart: pre ? pre.textContent.slice(0, 40) : null,
    rows: [...area.querySelectorAll('table.vw-tbl tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => td.textContent),
    ),
    caption: area.querySelector('table.vw-tbl caption')?.textContent ?? null,
    sheets: [...area.querySelectorAll('.vw-tabs [role="tab"]')].map((tab) => tab.textContent),
    sheetCells: area.querySelectorAll('.vw-sheet td').length,
    slides: [...area.querySelectorAll('.slide')].map((slide) => slide.getAttribute('aria-label')),
  };
}

// Closes every viewer window one by one and reports the object URL balance.
export function closeViewers() {
  for (const record of window.vl.windows.listWindows()) record.close();
  return { ...window.vlUrls, open: window.vl.windows.listWindows().length };
}

// The ids of the open windows.
export function windowIds() {
  return window.vl.windows.listWindows().map((w) => w.id);
}

// Opens `node` in `kind` (its default viewer when null) and waits for the load.
export function openViewerOf([node, kind]) {
  return window.vl.viewers.openViewer(node, kind ?? undefined);
}

// How the Word document in the window `id` shows `texts` (name -> text): whether its frame's root and
// body are displayed, whether each text is laid out on screen, and the font family each text's run
// gets.
export function describeWordStyles([id, texts]) {
  const record = window.vl.windows.listWindows().find((w) => w.id === id);
  const doc = record?.el.querySelector('iframe.vw-frame')?.contentDocument;
  if (!doc) return null;
  const view = doc.defaultView;
  const runOf = (text) => [...doc.querySelectorAll('span')].find((span) => span.textContent === text);
  const described = {};
  for (const [name, text] of Object.entries(texts)) {
    const run = runOf(text);
    const box = run?.getBoundingClientRect();
    described[name] = {
      shown: Boolean(
        box && box.width > 0 && box.height > 0 && view.getComputedStyle(run).visibility === 'visible',
      ),
      font: run ? view.getComputedStyle(run).fontFamily : null,
    };
  }
  return {
    root: view.getComputedStyle(doc.documentElement).display,
    body: view.getComputedStyle(doc.body).display,
    texts: described,
  };
}

const twoFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

// Where to look at the sheet of the window `id`: the top, its first merged cell, a join of two of its
// tables, the middle, near the end and the end (scroll offsets of its content area).
export function sheetPlaces(id) {
  const area = window.vl.windows
    .listWindows()
    .find((w) => w.id === id)
    .el.querySelector('.vw-c');
  const tables = [...area.querySelectorAll('.vw-sheet table')];
  const top = (el) => el.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
  return [0, 1200, top(tables[1]) - 200, area.scrollHeight / 2, top(tables.at(-2)) - 100, area.scrollHeight];
}

// Scrolls the content area of the window `id` to `y` and waits until the page has drawn it twice.
export async function scrollSheet([id, y]) {
  const area = window.vl.windows
    .listWindows()
    .find((w) => w.id === id)
    .el.querySelector('.vw-c');
  area.scrollTo(0, y);
  await twoFrames();
  await twoFrames();
  return area.scrollTop;
}

// Puts the one table `markup` (SheetJS's markup of the whole sheet), made safe as sheet_reference.js
// says, in place of the drawn sheet of the window `id`.
export async function showWholeSheet([id, markup]) {
  const area = window.vl.windows
    .listWindows()
    .find((w) => w.id === id)
    .el.querySelector('.vw-c');
  area.querySelector('.vw-sheet').replaceChildren(referenceSheet(markup));
  await twoFrames();
  return true;
}

// The boxes of the cells in sight in the content area of the window `id`, relative to that area,
// row by row: what the sheet looks like there, in numbers an engine gives the same each time.
export function cellsInSight(id) {
  const area = window.vl.windows
    .listWindows()
    .find((w) => w.id === id)
    .el.querySelector('.vw-c');
  const view = area.getBoundingClientRect();
  const shown = [];
  for (const row of area.querySelectorAll('.vw-sheet tr')) {
    const box = row.getBoundingClientRect();
    if (box.bottom < view.top || box.top > view.bottom) continue;
    shown.push(
      [...row.cells].map((cell) => {
        const r = cell.getBoundingClientRect();
        return [cell.textContent, r.left - view.left, r.top - view.top, r.width, r.height];
      }),
    );
  }
  return shown;
}
