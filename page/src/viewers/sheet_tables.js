// How a long sheet's rows reach the page without a long task.
//
// The engine lays a table out whole whenever rows join it, and a table of tens of thousands of rows
// takes it hundreds of milliseconds each time; a table laid out beside others costs only its own rows.
// So a sheet's rows go into tables of a few hundred rows each, one after another, that read as the one
// table SheetJS writes: every table has the same columns (a <col> per column, as wide as that column
// is at its widest anywhere in the sheet), each table after the first overlaps the one above by its
// 1 px border (so that the lines between them are the single lines between rows), and only the first
// and the last keep the sheet's margin above and below. The cells do not wrap, so a column of the one
// table would be as wide as its widest cell: the same width. When a column turns out wider further
// down, the tables in sight or near it take the new width at once and the others as they come near, so
// that no change of width lays out the whole sheet again. A merged cell never spans two tables: a
// table takes rows until the cells merged in it have ended.
//
// Each table sits in a part of its own (`vw-part`). Once a table has all its rows, its part keeps its
// measured size and is drawn only near sight (content-visibility), so that neither laying out the rows
// that join below nor painting walks the rows above again: without that, Chromium's work per frame
// grows with the rows already shown, and drawing a long sheet takes time that grows with its square.
//
// The rows come as the worker's cells (workbook_worker.js) and are written here as markup, with every
// text escaped; the engine's parser builds them, so that no script object is made per cell. Cells the
// file gives as formatted markup arrive sanitised, as fragments, and are put into their cells.
import { escapeHtml, insertMarkup, raw } from '../html.js';
import { linkKind } from './document_links.js';

// Rows a table holds before the next one starts (more while a merged cell of it continues). A table
// that comes into sight is laid out whole: a few hundred rows keep that within a frame.
const rowsPerTable = 200;

// A cell's text as SheetJS writes it: escaped, its line breaks as <br>, and other control characters
// as character references, which the parser reads as SheetJS's markup reads.
// eslint-disable-next-line no-control-regex -- control characters are what this escapes.
const cellSpecials = /[&<>"'\u0000-\u001f]/g;
const special = (c) => {
  if (c === '\n') return '<br>';
  if (c.charCodeAt(0) < 0x20) return `&#${c.charCodeAt(0)};`;
  return escapeHtml(c);
};
const cellTextMarkup = (text) => text.replace(cellSpecials, special);

function linkMarkup(href, inner) {
  if (linkKind(href, { webOnly: true }) === null) return `<a>${inner}</a>`;
  return `<a href="${escapeHtml(href)}">${inner}</a>`;
}

// Reads a checked piece row by row: its markup, the spans of its cells, its links and formatted cells.
function pieceReader(piece, fragments) {
  const { rows, texts, spans, links, rich } = piece;
  let row = 0;
  let cell = 0;
  let nextSpan = 0;
  let nextLink = 0;
  let nextRich = 0;
  return {
    get left() {
      return rows.length - row;
    },
    // Writes the next `count` rows into `table` (a tracked table, below).
    into(table, count) {
      let markup = '';
      const filled = [];
      const first = table.rows;
      for (let n = 0; n < count; n += 1, row += 1) {
        const r = first + n;
        markup += '<tr>';
        table.startRow(r);
        for (let i = 0; i < rows[row]; i += 1, cell += 1) {
          let rowspan = 1;
          let colspan = 1;
          if (spans[nextSpan] === cell) {
            rowspan = spans[nextSpan + 1];
            colspan = spans[nextSpan + 2];
            nextSpan += 3;
          }
          table.cell(r, i, rowspan, colspan);
          let inner = cellTextMarkup(texts[cell]);
          if (rich[nextRich]?.[0] === cell) {
            filled.push([r, i, fragments[nextRich]]);
            nextRich += 1;
          }
          if (links[nextLink]?.[0] === cell) {
            inner = linkMarkup(links[nextLink][1], inner);
            nextLink += 1;
          }
          markup += '<td';
          if (rowspan > 1) markup += ` rowspan="${rowspan}"`;
          if (colspan > 1) markup += ` colspan="${colspan}"`;
          markup += `>${inner}</td>`;
        }
        markup += '</tr>';
      }
      table.add(count, markup, filled);
    },
  };
}

// One table of the sheet in its part, with what is known of its rows: how far its merged cells reach,
// and for each column the first cell that starts there and spans it alone, whose width is the column's.
function trackedTable(columns) {
  const part = document.createElement('div');
  part.className = 'vw-part';
  const table = document.createElement('table');
  const group = document.createElement('colgroup');
  const cols = [];
  for (let c = 0; c < columns; c += 1) cols.push(group.appendChild(document.createElement('col')));
  const body = document.createElement('tbody');
  table.append(group, body);
  part.append(table);
  // The row below which each column is free of cells merged from above, while probes are missing.
  let taken = new Array(columns).fill(0);
  const probes = new Array(columns).fill(null);
  let missing = columns;
  let column = 0;
  const tracked = {
    part,
    table,
    cols,
    rows: 0,
    reach: 0,
    // Rows in the document whose width has not been read since they joined.
    unmeasured: false,
    startRow() {
      column = 0;
    },
    cell(r, i, rowspan, colspan) {
      tracked.reach = Math.max(tracked.reach, r + rowspan);
      if (!taken) return;
      while (column < columns && taken[column] > r) column += 1;
      if (colspan === 1 && column < columns && probes[column] === null) {
        probes[column] = [r, i];
        missing -= 1;
      }
      if (rowspan > 1)
        for (let c = column; c < column + colspan && c < columns; c += 1) taken[c] = r + rowspan;
      column += colspan;
    },
    add(count, markup, filled) {
      // The rows are parsed as a table of their own, as every engine parses row markup, then moved
      // over in one step.
      const parsed = document.createElement('div');
      insertMarkup(parsed, 'beforeend', raw(`<table>${markup}</table>`));
      const range = document.createRange();
      range.selectNodeContents(parsed.querySelector('tbody'));
      body.append(range.extractContents());
      for (const [r, i, fragment] of filled) {
        const td = table.rows[r].cells[i];
        (td.lastElementChild?.localName === 'a' ? td.lastElementChild : td).append(fragment);
      }
      tracked.rows += count;
      tracked.unmeasured = true;
      if (missing === 0) taken = null;
    },
    // The width of each column as laid out, 0 where no cell spans it alone.
    widths() {
      return probes.map((probe) =>
        probe ? table.rows[probe[0]].cells[probe[1]].getBoundingClientRect().width : 0,
      );
    },
  };
  return tracked;
}

// Puts the checked pieces of one sheet into the sheet area, each as the rows of the tables it fills.
// `fragments` are the sanitised formatted cells of the piece, in its order; `last` says no piece
// follows. place.measure() takes the widths of the rows placed since it last ran, which has the engine
// lay them out at once; it is called after each piece is placed, and once more after the page has drawn
// the last. place.stop() ends the watching of the tables, once the sheet is no longer shown.
export function sheetPlacer(area) {
  let widths = null;
  // Raised with every change of a width; each table holds the one its widths are of.
  let version = 0;
  const applied = new WeakMap();
  const ofPart = new WeakMap();
  // The tables not yet settled (below): the one taking rows, and those filled since the last measure.
  let open = [];
  let current = null;
  const near = new Set();
  let watcher = null;

  function apply(table) {
    if (!widths || applied.get(table) === version) return;
    applied.set(table, version);
    widths.forEach((width, c) => {
      const col = table.cols[c];
      const value = `${width}px`;
      if (col && width > 0 && col.style.width !== value) col.style.width = value;
    });
  }

  // The tables are watched once the sheet is in the viewer's area, whose scrolling decides what is near.
  const watch = () => {
    const scroller = area.closest('.vw-c');
    if (watcher || !scroller) return;
    watcher = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const table = ofPart.get(entry.target);
          if (entry.isIntersecting) {
            near.add(table);
            apply(table);
          } else {
            near.delete(table);
          }
        }
      },
      // A table takes its widths while it is still a screen away from sight.
      { root: scroller, rootMargin: '100% 0px' },
    );
    for (const part of area.querySelectorAll(':scope > .vw-part')) watcher.observe(part);
  };

  const nextTable = (columns) => {
    const table = trackedTable(columns);
    ofPart.set(table.part, table);
    open.push(table);
    area.append(table.part);
    apply(table);
    watcher?.observe(table.part);
    return table;
  };

  const full = (table) => table.rows >= rowsPerTable && table.rows >= table.reach;

  const place = (piece, fragments, last) => {
    watch();
    const rows = pieceReader(piece, fragments);
    while (rows.left > 0) {
      if (!current || full(current)) current = nextTable(piece.columns);
      const room = Math.max(rowsPerTable - current.rows, current.reach - current.rows, 1);
      rows.into(current, Math.min(room, rows.left));
    }
    if (last) current = null;
  };

  const widen = (found) => {
    widths ??= found.map(() => 0);
    let wider = false;
    found.forEach((width, c) => {
      if (width <= widths[c]) return;
      widths[c] = width;
      wider = true;
    });
    if (!wider) return;
    version += 1;
    for (const table of near) apply(table);
    if (current) apply(current);
  };

  // Every width and size is read before anything changes, so that only the first reading waits for a
  // layout. A table with all its rows keeps the size it was measured at and is drawn only near sight.
  place.measure = () => {
    const measured = open.filter((table) => table.unmeasured && table.part.isConnected);
    const found = measured.map((table) => table.widths());
    const settled = open.filter((table) => table !== current && table.part.isConnected);
    const sizes = settled.map((table) => table.part.getBoundingClientRect());
    for (const table of measured) table.unmeasured = false;
    settled.forEach((table, i) => {
      table.part.style.containIntrinsicSize = `${sizes[i].width}px ${sizes[i].height}px`;
      table.part.classList.add('vw-done');
    });
    open = open.filter((table) => !settled.includes(table));
    found.forEach(widen);
  };
  place.stop = () => watcher?.disconnect();
  return place;
}
