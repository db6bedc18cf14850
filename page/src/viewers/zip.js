// The archive viewer: the entries of a zip file in a table, as JSZip read them from the archive's
// central directory. Nothing is unpacked.
import { formatSize } from '../filekinds.js';
import { loadJsZip } from './libs.js';

// One row per entry, in the order of JSZip's files object.
export function zipRows(files) {
  return Object.keys(files).map((key) => {
    const entry = files[key];
    const date = entry.date instanceof Date && !Number.isNaN(entry.date.getTime()) ? entry.date : null;
    return {
      name: (entry.dir ? '📁 ' : '') + entry.name,
      modified: date ? date.toLocaleDateString() : '',
      size: entry.dir ? '—' : formatSize(entry._data?.uncompressedSize ?? 0),
    };
  });
}

function cell(tag, text, attrs = {}) {
  const el = document.createElement(tag);
  el.textContent = text;
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  return el;
}

// Built as elements, so that every name from the archive can only ever be text.
export function zipTable(name, rows) {
  const table = document.createElement('table');
  table.className = 'vw-tbl';
  const caption = cell('caption', `Contents of ${name}`, { class: 'sr' });
  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  headRow.append(...['Name', 'Modified', 'Size'].map((label) => cell('th', label, { scope: 'col' })));
  head.append(headRow);
  const body = document.createElement('tbody');
  for (const row of rows) {
    const tr = document.createElement('tr');
    tr.append(cell('td', row.name), cell('td', row.modified), cell('td', row.size));
    body.append(tr);
  }
  table.append(caption, head, body);
  return table;
}

export async function showZip(ctx) {
  const JSZip = await loadJsZip();
  if (!ctx.isCurrent()) return;
  const zip = await JSZip.loadAsync(ctx.blob);
  if (!ctx.isCurrent()) return;
  ctx.show(zipTable(ctx.node.name ?? '', zipRows(zip.files)));
}
