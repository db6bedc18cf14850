// Reads a workbook with SheetJS away from the page. SheetJS 0.18.5 has published faults on crafted
// files (prototype pollution, a regular expression that can run for minutes); here they can reach only
// this worker's own objects and time, and the page ends the worker when one request runs too long.
//
// The worker keeps the workbook it read for the viewer's tabs and answers two requests, one at a time:
//   { type: 'read', bytes }                 -> { ok, names }
//   { type: 'rows', sheet, from, count }    -> { ok, piece, next }
// `piece` holds up to `count` rows of the sheet starting at row `from` (null for a sheet the workbook
// does not have), `next` is the row to ask for next, or null after the last row. A piece is the cells
// that SheetJS's `sheet_to_html` writes for those rows, as data rather than markup, so that the page
// writes the markup itself with every text escaped and needs no sanitiser for plain cells:
//   columns   the number of columns of the sheet
//   rows      the number of cells of each row, in order
//   texts     the text of each cell, in order (empty for a cell whose content is in `rich`)
//   spans     [cell, rowspan, colspan] for each cell that spans more than one row or column
//   links     [cell, target] for each cell that SheetJS writes inside a link
//   rich      [cell, markup] for each cell whose text the file gives as formatted markup
// Handing a large sheet over in pieces keeps every message, and the page's work on it, small.
import { read, utils } from 'xlsx';

// A piece never holds more cells than this, however wide the sheet says it is.
const maxCellsPerPiece = 4000;

let book = null;

function readWorkbook(bytes) {
  book = read(bytes, { type: 'array' });
  const names = Array.isArray(book?.SheetNames) ? book.SheetNames.map((name) => String(name)) : [];
  return { names };
}

// SheetJS's own escaping of a cell's text for its table markup. A cell's formatted markup (`h`) that is
// exactly this escaping of its text is that text, and is handed over as text.
const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };
function sheetEscaped(text) {
  return (
    text
      .replace(/[&<>'"]/g, (c) => entities[c])
      .replace(/\n/g, '<br/>')
      // eslint-disable-next-line no-control-regex -- control characters are what this escapes.
      .replace(/[\u0000-\u001f]/g, (c) => `&#x${`000${c.charCodeAt(0).toString(16)}`.slice(-4)};`)
  );
}

// What `sheet_to_html` writes inside a cell's `td`: { text } or, for formatted text, { rich }.
function cellContent(cell) {
  if (!cell || cell.v == null) return { text: '' };
  if (cell.h) {
    const markup = String(cell.h);
    const value = String(cell.v);
    if (markup === sheetEscaped(value)) return { text: value };
    if (cell.w != null && markup === sheetEscaped(String(cell.w))) return { text: String(cell.w) };
    return { rich: markup };
  }
  const shown = cell.w || (utils.format_cell(cell), cell.w) || '';
  return { text: String(shown) };
}

// The merges that reach into the rows [first, last], in the sheet's order, for the first-match rule
// of `sheet_to_html`: a cell inside a merge is written only at the merge's first cell, with its span.
function mergesAcross(sheet, first, last) {
  const merges = Array.isArray(sheet['!merges']) ? sheet['!merges'] : [];
  return merges.filter((m) => m?.s && m?.e && m.s.r <= last && m.e.r >= first);
}

function spanAt(merges, r, c) {
  for (const m of merges) {
    if (m.s.r > r || m.s.c > c || m.e.r < r || m.e.c < c) continue;
    if (m.s.r < r || m.s.c < c) return null;
    return { rowspan: m.e.r - m.s.r + 1, colspan: m.e.c - m.s.c + 1 };
  }
  return { rowspan: 1, colspan: 1 };
}

function emptyPiece(columns) {
  return { columns, rows: [], texts: [], spans: [], links: [], rich: [] };
}

// The rows [from, from + count) of the sheet, cell by cell as `sheet_to_html` writes them. Cells and
// merges come from the sheet itself, so a merged cell that spans two pieces is written once, with its
// full span, as for the whole sheet.
function sheetRows(name, from, count) {
  const sheets = book?.Sheets ?? {};
  // Sheet names are the workbook's own text ("__proto__", "constructor"): only own entries count.
  if (!Object.hasOwn(sheets, name)) return { piece: null, next: null };
  const sheet = sheets[name];
  const ref = sheet?.['!ref'];
  // A sheet without a range holds no cells.
  if (typeof ref !== 'string') return { piece: emptyPiece(0), next: null };
  const range = utils.decode_range(ref);
  const columns = Math.max(1, range.e.c - range.s.c + 1);
  const rows = Math.max(1, Math.min(count, Math.floor(maxCellsPerPiece / columns)));
  const first = Math.max(range.s.r, from);
  const last = Math.min(range.e.r, first + rows - 1);
  const merges = mergesAcross(sheet, first, last);
  const piece = emptyPiece(columns);
  for (let r = first; r <= last; r += 1) {
    let cells = 0;
    for (let c = range.s.c; c <= range.e.c; c += 1) {
      const span = spanAt(merges, r, c);
      if (!span) continue;
      const index = piece.texts.length;
      const address = utils.encode_cell({ r, c });
      const cell = Object.hasOwn(sheet, address) ? sheet[address] : undefined;
      const content = cellContent(cell);
      piece.texts.push(content.text ?? '');
      if (content.rich !== undefined) piece.rich.push([index, content.rich]);
      if (span.rowspan > 1 || span.colspan > 1) piece.spans.push(index, span.rowspan, span.colspan);
      const target = cell?.l ? String(cell.l.Target || '#') : '#';
      if (!target.startsWith('#')) piece.links.push([index, target]);
      cells += 1;
    }
    piece.rows.push(cells);
  }
  return { piece, next: last < range.e.r ? last + 1 : null };
}

function answer(request) {
  if (request?.type === 'read') return readWorkbook(request.bytes);
  if (request?.type === 'rows') {
    const from = Number.isInteger(request.from) && request.from >= 0 ? request.from : 0;
    const count = Number.isInteger(request.count) && request.count > 0 ? request.count : 1;
    return sheetRows(String(request.sheet), from, count);
  }
  throw new Error('unknown request');
}

self.addEventListener('message', (event) => {
  try {
    self.postMessage({ ok: true, ...answer(event.data) });
  } catch (error) {
    self.postMessage({ ok: false, message: String(error?.message ?? error) });
  }
});
