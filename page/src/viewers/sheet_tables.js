// How a long sheet's rows reach the page without a long task.
//
// The engine lays a table out whole whenever rows join it, and a table of tens of thousands of rows
// takes it hundreds of milliseconds each time; a table laid out beside others costs only its own rows.
// So the rows after the first piece go into tables of a few hundred rows each, one after another, that
// read as the one table SheetJS writes: every table has the same columns (a <col> per column, as wide
// as that column is at its widest anywhere in the sheet), each table after the first overlaps the one
// above by its 1 px border (so that the lines between them are the single lines between rows), and
// only the last one keeps the margin below. The cells do not wrap, so a column of the one table would
// be as wide as its widest cell: the same width. When a column turns out wider further down, the
// tables in sight or near it take the new width at once and the others as they come near, so that no
// change of width lays out the whole sheet again. A merged cell never spans two tables: a table takes
// rows until the cells merged in it have ended.

// Rows a table holds before the next one starts (more while a merged cell of it continues).
const rowsPerTable = 300;

function rowsOfPlainTable(fragment) {
  const table = fragment.childNodes.length === 1 ? fragment.firstChild : null;
  const sections = table?.localName === 'table' ? [...table.children] : [];
  const plain =
    sections.length > 0 &&
    sections.every((s) => s.localName === 'tbody' && [...s.children].every((r) => r.localName === 'tr'));
  return plain ? sections.flatMap((section) => [...section.children]) : null;
}

// The width of each column of a laid-out table, from the first cell that starts in it and spans it
// alone (0 when no cell does), and the number of columns.
export function columnWidths(table) {
  const widths = [];
  // The columns of each row below still taken by a cell merged over rows above it.
  const taken = [];
  [...table.rows].forEach((row, r) => {
    let column = 0;
    for (const cell of row.cells) {
      while (taken[r]?.has(column)) column += 1;
      if (cell.colSpan === 1 && widths[column] === undefined)
        widths[column] = cell.getBoundingClientRect().width;
      for (let below = 1; below < cell.rowSpan; below += 1) {
        taken[r + below] ??= new Set();
        for (let c = column; c < column + cell.colSpan; c += 1) taken[r + below].add(c);
      }
      column += cell.colSpan;
      for (let c = widths.length; c < column; c += 1) widths[c] ??= undefined;
    }
  });
  return Array.from({ length: widths.length }, (_, c) => widths[c] ?? 0);
}

// The rows of `rows`, counted from the start of their table, that a merged cell still reaches into.
function mergedUntil(rows, start) {
  let until = 0;
  rows.forEach((row, i) => {
    for (const cell of row.cells) until = Math.max(until, start + i + cell.rowSpan);
  });
  return until;
}

// Puts sanitised pieces of one sheet into the sheet area. The first piece is shown as it comes; each
// later piece that is one plain table gives its rows to its table and the tables after it; anything else a piece
// holds (only table markup passes the sanitiser) goes after what is shown, and the pieces after it
// follow it as they come. `last` says no piece follows. place.measure() takes the widths of the rows
// laid out since it last ran; it is called before each piece, once the page has drawn the one before.
// place.stop() ends the watching of the tables, once the sheet is no longer shown.
export function sheetPlacer(area) {
  let first = null;
  let widths = null;
  // Raised with every change of a width; each table holds the one its widths are of.
  let version = 0;
  const applied = new WeakMap();
  let current = null;
  let reach = 0;
  // The tables that took rows since the last measure.
  const touched = new Set();
  const near = new Set();
  let watcher = null;
  const watch = () =>
    new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting) {
            near.add(entry.target);
            apply(entry.target);
          } else {
            near.delete(entry.target);
          }
        }
      },
      // A table takes its widths while it is still a screen away from sight in the viewer's area.
      { root: area.closest('.vw-c'), rootMargin: '100% 0px' },
    );

  function apply(table) {
    if (applied.get(table) === version) return;
    applied.set(table, version);
    const cols = table.querySelectorAll(':scope > colgroup > col');
    widths.forEach((width, c) => {
      if (cols[c]) cols[c].style.width = `${width}px`;
    });
  }

  const columns = () => {
    const group = document.createElement('colgroup');
    for (let c = 0; c < widths.length; c += 1) group.append(document.createElement('col'));
    return group;
  };

  const track = (table) => {
    apply(table);
    watcher.observe(table);
  };

  const widen = (found) => {
    let wider = false;
    found.forEach((width, c) => {
      if (c >= widths.length || width <= widths[c]) return;
      widths[c] = width;
      wider = true;
    });
    if (!wider) return;
    version += 1;
    for (const shown of near) apply(shown);
  };

  // The first table's own widths are the columns' first widths.
  const start = () => {
    watcher?.disconnect();
    watcher = watch();
    widths = columnWidths(first);
    first.prepend(columns());
    first.classList.add('vw-rows');
    track(first);
    // The first table is the first of the tables: it takes rows as the others do.
    current = first;
    reach = mergedUntil([...first.rows], 0);
  };

  const nextTable = () => {
    const table = document.createElement('table');
    table.className = 'vw-rows vw-more';
    table.append(columns(), document.createElement('tbody'));
    area.append(table);
    track(table);
    reach = 0;
    return table;
  };

  const place = (fragment, last) => {
    const rows = first ? rowsOfPlainTable(fragment) : null;
    if (!rows) {
      area.append(fragment);
      first = area.lastElementChild?.localName === 'table' ? area.lastElementChild : null;
      widths = null;
      current = null;
      return;
    }
    if (!widths) start();
    let left = rows;
    while (left.length) {
      if (!current || (current.rows.length >= rowsPerTable && current.rows.length >= reach)) {
        current = nextTable();
      }
      const room = Math.max(rowsPerTable - current.rows.length, reach - current.rows.length, 1);
      const taken = left.slice(0, room);
      left = left.slice(room);
      reach = Math.max(reach, mergedUntil(taken, current.rows.length));
      current.tBodies[0].append(...taken);
      touched.add(current);
    }
    if (last) current = null;
  };

  // The rows a piece may bring: as many as a table of `cells` cells holds, for the columns shown.
  place.rowsFor = (cells) => Math.max(1, Math.floor(cells / Math.max(1, widths?.length ?? 1)));

  // Every width is read before anything changes, so that no reading waits for a layout.
  place.measure = () => {
    const tables = [...touched].filter((table) => table.isConnected);
    touched.clear();
    const measured = tables.map((table) => columnWidths(table));
    measured.forEach((found) => widen(found));
    for (const table of tables) if (table !== current) table.classList.add('vw-done');
  };
  place.stop = () => watcher?.disconnect();
  return place;
}
