// The workbook viewer (xlsx, xls, csv, ods): sheet tabs over the selected sheet's table.
//
// The workbook is read in a worker (workbook_reader.js), which hands the selected sheet over as the
// cells SheetJS's table form holds; the page writes their markup itself, every text escaped
// (sheet_tables.js). The only markup that comes from the file is a cell's formatted text: it is
// sanitised with DOMPurify down to inline text elements, and link targets other than web addresses are
// dropped, before it reaches the page.
import { openWorkbookInWorker } from './workbook_reader.js';
import { linkKind, routeLinks } from './document_links.js';
import { noteElement } from './load_context.js';
import { sheetPlacer } from './sheet_tables.js';

const cellTags = ['a', 'span', 'br', 'b', 'i', 'u', 's', 'sub', 'sup', 'strong', 'em'];
const cellAttributes = ['href'];

let purifier = null;

// One DOMPurify instance of our own, so its link hook applies to sheets only, loaded with the first
// formatted cell. DOMPurify hands markup back untouched in an engine it does not support; such an
// engine shows no formatted cell instead.
async function cellPurifier() {
  if (purifier) return purifier;
  const { default: createDOMPurify } = await import('dompurify');
  const instance = createDOMPurify(window);
  if (!instance.isSupported) throw new Error('this browser cannot show workbooks safely');
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.hasAttribute?.('href') && linkKind(node.getAttribute('href'), { webOnly: true }) === null) {
      node.removeAttribute('href');
    }
  });
  purifier = instance;
  return purifier;
}

// For tests in a DOM that DOMPurify does not support: a stand-in with the same `sanitize`.
export function setSheetPurifierForTests(instance) {
  purifier = instance;
}

export function resetWorkbookViewerForTests() {
  purifier = null;
}

// A second look at what DOMPurify returned: a DOM in which its tree walk does not work leaves markup
// as it was without saying so, and such a cell must not be shown.
function onlyCellMarkup(fragment) {
  for (const el of fragment.querySelectorAll('*')) {
    if (!cellTags.includes(el.localName)) return false;
    for (const attr of el.attributes) {
      if (!cellAttributes.includes(attr.name)) return false;
      if (attr.name === 'href' && linkKind(attr.value, { webOnly: true }) === null) return false;
    }
  }
  return true;
}

// The formatted text of a cell (the file's own markup) as a fragment of inline text elements.
export async function sanitiseCell(markup) {
  const instance = await cellPurifier();
  const fragment = instance.sanitize(markup, {
    ALLOWED_TAGS: cellTags,
    ALLOWED_ATTR: cellAttributes,
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  });
  if (!(fragment instanceof DocumentFragment) || !onlyCellMarkup(fragment)) {
    throw new Error('the sheet could not be shown safely');
  }
  return fragment;
}

function tabFor(name, index) {
  const tab = document.createElement('button');
  tab.type = 'button';
  tab.setAttribute('role', 'tab');
  tab.setAttribute('aria-selected', index === 0 ? 'true' : 'false');
  tab.tabIndex = index === 0 ? 0 : -1;
  tab.dataset.s = name;
  tab.textContent = name;
  return tab;
}

// Arrow keys, Home and End move along the tabs and show the sheet they reach.
function nextTab(tabs, current, key) {
  const i = tabs.indexOf(current);
  if (key === 'ArrowRight') return tabs[(i + 1) % tabs.length];
  if (key === 'ArrowLeft') return tabs[(i - 1 + tabs.length) % tabs.length];
  if (key === 'Home') return tabs[0];
  if (key === 'End') return tabs[tabs.length - 1];
  return null;
}

function workbookView(names) {
  const bar = document.createElement('div');
  bar.className = 'vw-tabs';
  bar.setAttribute('role', 'tablist');
  bar.setAttribute('aria-label', 'Sheets');
  bar.append(...names.map(tabFor));
  const sheet = document.createElement('div');
  sheet.className = 'vw-sheet';
  sheet.setAttribute('role', 'tabpanel');
  return { bar, sheet, tabs: [...bar.children] };
}

// Marks the tab of the sheet called `name` as the selected one.
function selectTab(view, name) {
  view.sheet.setAttribute('aria-label', name);
  for (const tab of view.tabs) {
    const selected = tab.dataset.s === name;
    tab.setAttribute('aria-selected', selected ? 'true' : 'false');
    tab.tabIndex = selected ? 0 : -1;
  }
}

// Rows asked for in the first piece: enough to fill the window at once.
const firstPieceRows = 60;
// What one piece may cost the page in all: its own task (writing its rows, inserting them and laying
// them out) and the drawing of the frame after it. The cells asked for next follow what the last
// piece cost per cell, so that every engine, fast or slow, draws a long sheet in pieces it can lay out
// within a frame or two, and a garbage collection that meets a piece still leaves the task well within
// 50 ms.
const pieceBudgetMs = 16;
const maxPieceCells = 20000;

function nextPieceRows(rows, columns, perCell) {
  const afford = Math.floor(Math.min(maxPieceCells, pieceBudgetMs / perCell) / Math.max(columns, 1));
  return Math.max(1, Math.min(afford, rows * 2));
}

// A piece's cost per cell.
const costPerCell = (ms, cells) => Math.max(ms, 0.5) / Math.max(cells, 1);

// Lets the page handle input and draw between two pieces: the next one starts once the page has been
// drawn with the last, so that laying its rows out is the frame's work; resolves to what drawing that
// frame cost.
function nextFrame() {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const drawing = performance.now();
      setTimeout(() => resolve(performance.now() - drawing), 0);
    }),
  );
}

const formattedCells = (piece) => Promise.all(piece.rich.map(([, markup]) => sanitiseCell(markup)));

// Shows the sheet called `name` (nothing when the workbook has none of that name) and marks its tab.
// The sheet comes from the worker a piece at a time, each put in place before the next is drawn; a
// newer call (another tab) or the end of `signal` stops an older one between pieces. Resolves once the
// first piece is shown, with `drawn`, a promise of the whole sheet.
async function showSheet(view, book, name, signal) {
  const draw = {};
  view.drawing = draw;
  const stale = () => view.drawing !== draw || signal?.aborted;
  let first = true;
  let rows = firstPieceRows;
  view.placer?.stop();
  const place = sheetPlacer(view.sheet);
  view.placer = place;
  signal?.addEventListener('abort', () => place.stop(), { once: true });
  // A piece asked for ahead may fail after its draw is replaced; it is then handled by nobody.
  const ask = (from) => {
    const answer = book.rows(name, from, rows);
    answer.catch(() => {});
    return answer;
  };
  let pending = ask(0);
  // What the last frame cost per cell of the piece it drew.
  let framed = 0;
  let drawnCells = 0;
  const drawPiece = async () => {
    const { piece, next } = await pending;
    if (stale()) return false;
    const started = performance.now();
    const fragments = piece?.rich.length ? await formattedCells(piece) : [];
    if (stale()) return false;
    if (first) {
      view.sheet.replaceChildren();
      selectTab(view, name);
    }
    if (piece) place(piece, fragments, next === null);
    // The rows are laid out here, in this task, where their cost is measured whatever the engine: one
    // engine lays a change out in the frame after it, another in a task of its own before that frame.
    place.measure();
    first = false;
    drawnCells = piece?.texts.length ?? 0;
    const perCell = costPerCell(performance.now() - started, drawnCells) + framed;
    rows = nextPieceRows(piece?.rows.length ?? rows, piece?.columns ?? 1, perCell);
    // Ask for the next piece before this one is drawn, so the worker writes it meanwhile.
    if (next !== null) pending = ask(next);
    return next !== null;
  };
  // A draw that a newer one replaced fails quietly: its sheet is no longer wanted.
  const drawNext = () =>
    drawPiece().catch((error) => {
      if (stale()) return false;
      throw error;
    });
  let more = await drawNext();
  const drawn = (async () => {
    while (more) {
      framed = costPerCell(await nextFrame(), drawnCells);
      if (stale()) return;
      more = await drawNext();
    }
    // The columns and sizes of the last rows, once they are laid out.
    await nextFrame();
    if (!stale()) place.measure();
  })();
  return { drawn };
}

// A piece of a sheet that fails after the viewer is shown (the worker ended, a piece was refused)
// replaces the sheet with the failure, in the viewer's own words.
function showFailure(view, error) {
  view.sheet.replaceChildren(noteElement(`Couldn't open ${view.name}: ${error?.message ?? error}`, true));
}

// Shows a sheet chosen after the viewer is shown; its failures land in the sheet area, since nothing
// else is waiting for them.
function switchSheet(view, book, name, signal) {
  const failed = (error) => showFailure(view, error);
  showSheet(view, book, name, signal).then(({ drawn }) => drawn.catch(failed), failed);
}

function wireTabs(view, book, signal) {
  view.bar.addEventListener(
    'click',
    (event) => {
      const tab = event.target.closest('[role="tab"]');
      if (tab) switchSheet(view, book, tab.dataset.s, signal);
    },
    { signal },
  );
  view.bar.addEventListener(
    'keydown',
    (event) => {
      const next = nextTab(view.tabs, event.target.closest('[role="tab"]'), event.key);
      if (!next) return;
      event.preventDefault();
      next.focus();
      switchSheet(view, book, next.dataset.s, signal);
    },
    { signal },
  );
}

async function workbookBytes(content) {
  if (content instanceof ArrayBuffer) return content.slice(0);
  if (ArrayBuffer.isView(content))
    return content.buffer.slice(content.byteOffset, content.byteOffset + content.byteLength);
  return content.arrayBuffer();
}

// Shows a workbook (a Blob or bytes) in `area`; listeners and the worker end with `signal`. `name`
// is the file's name, for a failure after the first piece of a sheet is shown. Resolves once the
// first sheet's first rows are shown, with the view; `view.drawn` settles when that sheet is drawn
// whole. Rejects with SheetJS's message when the file cannot be read, or when reading takes too long.
export async function renderWorkbook(content, area, { signal, name = '' } = {}) {
  const book = await openWorkbookInWorker(await workbookBytes(content), { signal });
  try {
    if (signal?.aborted) return null;
    const view = workbookView(book.names);
    view.name = name;
    // A workbook without sheets shows the empty name, which leaves the sheet area empty.
    const first = book.names[0] ?? '';
    const { drawn } = await showSheet(view, book, first, signal);
    if (signal?.aborted) return null;
    area.replaceChildren(view.bar, view.sheet);
    wireTabs(view, book, signal);
    routeLinks(view.sheet, { signal, webOnly: true });
    view.drawn = drawn.catch((error) => showFailure(view, error));
    return view;
  } catch (error) {
    book.close();
    throw error;
  }
}

// The Document Viewer's entry for workbooks (xlsx, xls, csv, ods).
export async function showWorkbook(ctx) {
  await renderWorkbook(ctx.blob, ctx.area, { signal: ctx.signal, name: ctx.node.name ?? '' });
}
