// The tables a long sheet's rows go into (the engine's layout and widths are checked in the browser
// tests): a table stops taking rows after 300, unless a merged cell of it reaches further, and every
// table has one <col> per column of the first.
import { describe, expect, it } from 'vitest';
import { raw, setMarkup } from '../../src/html.js';
import { columnWidths, sheetPlacer } from '../../src/viewers/sheet_tables.js';

function fragmentOf(markup) {
  const template = document.createElement('template');
  setMarkup(template, raw(markup));
  return template.content;
}

const rows = (from, count, merged = {}) =>
  Array.from({ length: count }, (_, i) => {
    const span = merged[from + i];
    return span
      ? `<tr><td rowspan="${span}">m${from + i}</td></tr>`
      : `<tr><td>r${from + i}</td><td>x</td></tr>`;
  }).join('');

describe('sheetPlacer', () => {
  it.each([
    ['no merged cell', {}, [300, 300, 102]],
    // The merged cell starts on the 291st row of the first table and covers 25 rows.
    ['a cell merged over the 300th row', { 290: 25 }, [315, 300, 87]],
  ])('with %s, fills the first table and tables after it up to 300 rows each', (_name, merged, sizes) => {
    const area = document.createElement('div');
    document.body.append(area);
    const place = sheetPlacer(area);
    place(fragmentOf(`<table><tbody>${rows(0, 2, merged)}</tbody></table>`), false);
    place(fragmentOf(`<table><tbody>${rows(2, 400, merged)}</tbody></table>`), false);
    place(fragmentOf(`<table><tbody>${rows(402, 300)}</tbody></table>`), true);
    const tables = [...area.querySelectorAll('table')];
    expect(tables.map((t) => t.rows.length)).toEqual(sizes);
    expect(tables.map((t) => t.querySelectorAll(':scope > colgroup > col').length)).toEqual(Array(3).fill(2));
    expect([...area.querySelectorAll('td:first-child')].map((td) => td.textContent).slice(-1)).toEqual([
      'r701',
    ]);
    area.remove();
  });

  it('leaves a piece that is not one plain table as it came, after the table before it', () => {
    const area = document.createElement('div');
    const place = sheetPlacer(area);
    place(fragmentOf('<table><tbody><tr><td>a</td></tr></tbody></table>'), false);
    place(fragmentOf('<table><thead><tr><th>h</th></tr></thead></table>'), true);
    expect([...area.children].map((t) => t.firstElementChild.localName)).toEqual(['tbody', 'thead']);
  });
});

describe('columnWidths', () => {
  it('finds each column from the first cell that starts in it alone, past merged cells', () => {
    const table = fragmentOf(
      '<table><tr><td colspan="2">wide</td><td rowspan="2">tall</td></tr><tr><td>a</td><td>b</td></tr></table>',
    ).firstChild;
    document.body.append(table);
    const widths = [30, 40, 50];
    // The engine's widths, as each cell would report them: the first row's merged cells are no
    // column's measure, the second row's cells are columns 0 and 1, the tall cell column 2.
    const cells = [
      [table.rows[0].cells[0], 99],
      [table.rows[0].cells[1], widths[2]],
      [table.rows[1].cells[0], widths[0]],
      [table.rows[1].cells[1], widths[1]],
    ];
    for (const [cell, width] of cells) cell.getBoundingClientRect = () => ({ width });
    expect(columnWidths(table)).toEqual([30, 40, 50]);
    table.remove();
  });
});
