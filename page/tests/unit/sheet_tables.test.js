// The tables a long sheet's rows go into (the engine's layout and widths are checked in the browser
// tests): a table stops taking rows after 200, unless a merged cell of it reaches further, every
// table has one <col> per column of the sheet, and the widths found are the columns' widths.
import { describe, expect, it } from 'vitest';
import { sheetPlacer } from '../../src/viewers/sheet_tables.js';

// A piece as the worker hands it over, for rows of [text, rowspan, colspan] cells.
function pieceOf(rows, columns) {
  const piece = { columns, rows: [], texts: [], spans: [], links: [], rich: [] };
  for (const row of rows) {
    piece.rows.push(row.length);
    for (const [text, rowspan = 1, colspan = 1] of row) {
      if (rowspan > 1 || colspan > 1) piece.spans.push(piece.texts.length, rowspan, colspan);
      piece.texts.push(text);
    }
  }
  return piece;
}

const rows = (from, count, merged = {}) =>
  Array.from({ length: count }, (_, i) => {
    const span = merged[from + i];
    return span ? [[`m${from + i}`, span]] : [[`r${from + i}`], ['x']];
  });

describe('sheetPlacer', () => {
  it.each([
    ['no merged cell', {}, [200, 200, 200, 102]],
    // The merged cell starts on the 191st row of the first table and covers 25 rows.
    ['a cell merged over the 200th row', { 190: 25 }, [215, 200, 200, 87]],
  ])('with %s, fills tables up to 200 rows each', (_name, merged, sizes) => {
    const area = document.createElement('div');
    document.body.append(area);
    const place = sheetPlacer(area);
    place(pieceOf(rows(0, 2, merged), 2), [], false);
    place(pieceOf(rows(2, 400, merged), 2), [], false);
    place(pieceOf(rows(402, 300), 2), [], true);
    const parts = [...area.children];
    expect(parts.every((part) => part.className === 'vw-part')).toBe(true);
    const tables = parts.map((part) => part.firstElementChild);
    expect(tables.map((t) => t.rows.length)).toEqual(sizes);
    expect(tables.map((t) => t.querySelectorAll(':scope > colgroup > col').length)).toEqual(Array(4).fill(2));
    expect([...area.querySelectorAll('td:first-child')].map((td) => td.textContent).slice(-1)).toEqual([
      'r701',
    ]);
    expect(area.querySelector('td[rowspan]')?.textContent ?? null).toBe(merged[190] ? 'm190' : null);
    area.remove();
  });

  it('takes each column width from the first cell that starts in it alone, past merged cells', () => {
    const area = document.createElement('div');
    document.body.append(area);
    const place = sheetPlacer(area);
    const piece = pieceOf(
      [
        [
          ['wide', 1, 2],
          ['tall', 2, 1],
        ],
        [['a'], ['b']],
      ],
      3,
    );
    place(piece, [], false);
    // The engine's widths, as each cell would report them: the first row's merged cells are no
    // column's measure but the tall one (column 2), the second row's cells are columns 0 and 1.
    const table = area.querySelector('table');
    const widths = [
      [table.rows[0].cells[0], 99],
      [table.rows[0].cells[1], 50],
      [table.rows[1].cells[0], 30],
      [table.rows[1].cells[1], 40],
    ];
    for (const [cell, width] of widths) cell.getBoundingClientRect = () => ({ width });
    place.measure();
    expect([...table.querySelectorAll('col')].map((col) => col.style.width)).toEqual([
      '30px',
      '40px',
      '50px',
    ]);
    area.remove();
  });
});
