// Reads a workbook with SheetJS away from the page. SheetJS 0.18.5 has published faults on crafted
// files (prototype pollution, a regular expression that can run for minutes); here they can reach only
// this worker's own objects and time, and the page ends the worker when one request runs too long.
//
// The worker keeps the workbook it read for the viewer's tabs and answers two requests, one at a time:
//   { type: 'read', bytes }                 -> { ok, names }
//   { type: 'rows', sheet, from, count }    -> { ok, html, next }
// `html` is SheetJS's table markup for up to `count` rows of the sheet starting at row `from` (null for
// a sheet the workbook does not have), `next` the row to ask for next, or null after the last row.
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

// The rows [from, from + count) of the sheet, as `sheet_to_html` writes them. The sheet is read
// through a view whose range is cut to those rows; cells and merges come from the sheet itself, so a
// merged cell that spans two pieces is written once, with its full span, as for the whole sheet.
function sheetRows(name, from, count) {
  const sheets = book?.Sheets ?? {};
  // Sheet names are the workbook's own text ("__proto__", "constructor"): only own entries count.
  if (!Object.hasOwn(sheets, name)) return { html: null, next: null };
  const sheet = sheets[name];
  const ref = sheet?.['!ref'];
  const options = { editable: false, header: '', footer: '' };
  if (typeof ref !== 'string' || Array.isArray(sheet)) {
    return { html: String(utils.sheet_to_html(sheet, options)), next: null };
  }
  const range = utils.decode_range(ref);
  const columns = Math.max(1, range.e.c - range.s.c + 1);
  const rows = Math.max(1, Math.min(count, Math.floor(maxCellsPerPiece / columns)));
  const first = Math.max(range.s.r, from);
  const last = Math.min(range.e.r, first + rows - 1);
  const piece = utils.encode_range({ s: { r: first, c: range.s.c }, e: { r: last, c: range.e.c } });
  const view = Object.create(sheet, { '!ref': { value: piece } });
  return {
    html: String(utils.sheet_to_html(view, options)),
    next: last < range.e.r ? last + 1 : null,
  };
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
