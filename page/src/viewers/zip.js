// The archive viewer: the entries of a zip file in a table, as JSZip read them from the archive's
// central directory. Nothing is unpacked.
import { html } from '../html.js';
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

export function zipTableMarkup(name, rows) {
  return html`<table class="vw-tbl">
    <caption class="sr">Contents of ${name}</caption>
    <thead>
      <tr>
        <th scope="col">Name</th>
        <th scope="col">Modified</th>
        <th scope="col">Size</th>
      </tr>
    </thead>
    <tbody>
      ${rows.map((r) => html`<tr><td>${r.name}</td><td>${r.modified}</td><td>${r.size}</td></tr>`)}
    </tbody>
  </table>`;
}

export async function showZip(ctx) {
  const JSZip = await loadJsZip();
  if (!ctx.isCurrent()) return;
  const zip = await JSZip.loadAsync(ctx.blob);
  if (!ctx.isCurrent()) return;
  ctx.setMarkup(zipTableMarkup(ctx.node.name ?? '', zipRows(zip.files)));
}
