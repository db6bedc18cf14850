// The workbook viewer (xlsx, xls, csv, ods): sheet tabs over the selected sheet's table.
//
// The workbook is read in a worker (workbook_reader.js). The sheet markup that comes back is the
// document's text in SheetJS's table form; it is sanitised with DOMPurify down to table elements, and
// link targets other than web addresses are dropped, before it reaches the page.
import { readWorkbookInWorker } from './workbook_reader.js';
import { linkKind, routeLinks } from './document_links.js';

const sheetTags = [
  'table',
  'thead',
  'tbody',
  'tfoot',
  'tr',
  'td',
  'th',
  'caption',
  'colgroup',
  'col',
  'a',
  'span',
  'br',
  'b',
  'i',
  'u',
  's',
  'sub',
  'sup',
  'strong',
  'em',
];
const sheetAttributes = ['colspan', 'rowspan', 'href'];

let purifier = null;

// One DOMPurify instance of our own, so its link hook applies to sheets only. DOMPurify hands markup
// back untouched in an engine it does not support; such an engine shows no workbook instead.
async function sheetPurifier() {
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
// as it was without saying so, and such a sheet must not be shown.
function onlyTableMarkup(fragment) {
  for (const el of fragment.querySelectorAll('*')) {
    if (!sheetTags.includes(el.localName)) return false;
    for (const attr of el.attributes) {
      if (!sheetAttributes.includes(attr.name)) return false;
      if (attr.name === 'href' && linkKind(attr.value, { webOnly: true }) === null) return false;
    }
  }
  return true;
}

export async function sanitiseSheet(markup) {
  const instance = await sheetPurifier();
  const fragment = instance.sanitize(markup, {
    ALLOWED_TAGS: sheetTags,
    ALLOWED_ATTR: sheetAttributes,
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  });
  if (!(fragment instanceof DocumentFragment) || !onlyTableMarkup(fragment)) {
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

// Shows the sheet called `name` (nothing when the workbook has none of that name) and marks its tab.
async function showSheet(view, book, name, signal) {
  const markup = book.sheets.get(name);
  const content = markup === undefined ? null : await sanitiseSheet(markup);
  if (signal?.aborted) return;
  view.sheet.replaceChildren(...(content ? [content] : []));
  view.sheet.setAttribute('aria-label', name);
  for (const tab of view.tabs) {
    const selected = tab.dataset.s === name;
    tab.setAttribute('aria-selected', selected ? 'true' : 'false');
    tab.tabIndex = selected ? 0 : -1;
  }
}

function wireTabs(view, book, signal) {
  view.bar.addEventListener(
    'click',
    (event) => {
      const tab = event.target.closest('[role="tab"]');
      if (tab) showSheet(view, book, tab.dataset.s, signal);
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
      showSheet(view, book, next.dataset.s, signal);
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

// Shows a workbook (a Blob or bytes) in `area`; listeners end with `signal`. Rejects with SheetJS's
// message when the file cannot be read, or when reading takes too long.
export async function renderWorkbook(content, area, { signal } = {}) {
  const book = await readWorkbookInWorker(await workbookBytes(content), { signal });
  await sheetPurifier();
  if (signal?.aborted) return null;
  const view = workbookView(book.names);
  area.replaceChildren(view.bar, view.sheet);
  wireTabs(view, book, signal);
  routeLinks(view.sheet, { signal, webOnly: true });
  // A workbook without sheets shows the empty name, which leaves the sheet area empty.
  await showSheet(view, book, book.names[0] ?? '', signal);
  return view;
}

// The Document Viewer's entry for workbooks (xlsx, xls, csv, ods).
export async function showWorkbook(ctx) {
  await renderWorkbook(ctx.blob, ctx.area, { signal: ctx.signal });
}
