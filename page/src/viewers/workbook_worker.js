// Reads a workbook with SheetJS away from the page. SheetJS 0.18.5 has published faults on crafted
// files (prototype pollution, a regular expression that can run for minutes); here they can reach only
// this worker's own objects and time, and the page ends the worker when it runs too long. What goes
// back is plain data: the sheet names and each sheet as HTML text, which the page sanitises.
import { read, utils } from 'xlsx';

function readWorkbook(bytes) {
  const book = read(bytes, { type: 'array' });
  const names = Array.isArray(book?.SheetNames) ? book.SheetNames.map((name) => String(name)) : [];
  const sheets = book?.Sheets ?? {};
  // Sheet names are the workbook's own text ("__proto__", "constructor"): only own entries count.
  const html = names.map((name) =>
    Object.hasOwn(sheets, name) ? String(utils.sheet_to_html(sheets[name], { editable: false })) : null,
  );
  return { names, html };
}

self.addEventListener('message', (event) => {
  try {
    const { names, html } = readWorkbook(event.data);
    self.postMessage({ ok: true, names, html });
  } catch (error) {
    self.postMessage({ ok: false, message: String(error?.message ?? error) });
  }
});
