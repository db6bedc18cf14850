import { describe, expect, it } from 'vitest';
import {
  anchoredScroll,
  contentHeight,
  pageRows,
  revealScroll,
  rowTop,
  urgentRows,
  visibleRows,
  windowCovers,
  windowRows,
} from '../../src/finder/item_layout.js';

// Icon view: four columns, cells 100 px high with 6 px between rows, the first row 12 px down and
// 12 px after the last. List view: rows of 30 px under a header of 28 px that stays in place.
const grid = { columns: 4, rowHeight: 100, rowGap: 6, top: 12, bottom: 12, cover: 0 };
const list = { columns: 1, rowHeight: 30, rowGap: 0, top: 28, bottom: 0, cover: 28 };
const HEIGHT = 400;

describe('the item layout', () => {
  it.each([
    ['grid', grid, 0, 12 + 12],
    ['grid', grid, 1, 12 + 100 + 12],
    ['grid', grid, 9, 12 + 3 * 106 - 6 + 12],
    ['list', list, 0, 28],
    ['list', list, 100_000, 28 + 100_000 * 30],
  ])('%s view: %i items are %i px high', (_, metrics, count, height) => {
    expect(contentHeight(metrics, count)).toBe(height);
  });

  it.each([
    // metrics, count, scrollTop, rows in view
    [grid, 1000, 0, { first: 0, end: 4 }],
    // Scrolled past row 0 but into the gap after it: row 0 is out of view.
    [grid, 1000, 112, { first: 1, end: 5 }],
    [grid, 1000, 111, { first: 0, end: 5 }],
    [grid, 1000, 12 + 249 * 106 + 112 - HEIGHT, { first: 246, end: 250 }],
    // The rows under the list's header do not count as in view.
    [list, 1000, 0, { first: 0, end: 13 }],
    [list, 1000, 30, { first: 1, end: 14 }],
    [list, 1000, 29, { first: 0, end: 14 }],
    [list, 5, 0, { first: 0, end: 5 }],
  ])('rows in view: %o with %i items at %i px', (metrics, count, scrollTop, rows) => {
    expect(visibleRows(metrics, count, scrollTop, HEIGHT)).toEqual(rows);
  });

  it('draws one screen more above and below, from an even row where rows are striped', () => {
    expect(pageRows(grid, HEIGHT)).toBe(3);
    expect(pageRows(list, HEIGHT)).toBe(12);
    expect(windowRows(grid, 1000, rowTop(grid, 100), HEIGHT)).toEqual({ first: 97, end: 107 });
    expect(windowRows(list, 1000, 501 * 30, HEIGHT, true)).toEqual({ first: 488, end: 526 });
    expect(windowRows(list, 1000, 501 * 30, HEIGHT, false)).toEqual({ first: 489, end: 526 });
    expect(windowRows(list, 20, 0, HEIGHT, true)).toEqual({ first: 0, end: 20 });
  });

  it.each([
    ['the window around the view', { first: 97, end: 107 }, true],
    ['half a screen to spare on each side', { first: 99, end: 105 }, true],
    ['less than half a screen below', { first: 97, end: 104 }, false],
    ['the view itself only', { first: 100, end: 104 }, false],
  ])('at row 100 the drawn rows cover the view with %s: %s', (_, drawn, covers) => {
    expect(windowCovers(grid, 1000, drawn, rowTop(grid, 100), HEIGHT)).toBe(covers);
  });

  it('needs no spare beyond the ends of the listing', () => {
    expect(windowCovers(grid, 1000, { first: 0, end: 6 }, 0, HEIGHT)).toBe(true);
    expect(
      windowCovers(grid, 1000, { first: 244, end: 250 }, contentHeight(grid, 1000) - HEIGHT, HEIGHT),
    ).toBe(true);
  });

  it.each([
    [
      'a jump: only the rows in view',
      { first: 10, end: 20 },
      { first: 500, end: 504 },
      { first: 497, end: 507 },
      { first: 500, end: 504 },
    ],
    [
      'rows drawn around the view stay',
      { first: 97, end: 103 },
      { first: 100, end: 104 },
      { first: 97, end: 107 },
      { first: 97, end: 104 },
    ],
    [
      'but not beyond the window',
      { first: 80, end: 103 },
      { first: 100, end: 104 },
      { first: 97, end: 107 },
      { first: 97, end: 104 },
    ],
  ])('rows drawn at once: %s', (_, drawn, seen, wanted, urgent) => {
    expect(urgentRows(drawn, seen, wanted)).toEqual(urgent);
  });

  it('starts the rows drawn at once at an even row where rows are striped', () => {
    expect(
      urgentRows({ first: 0, end: 0 }, { first: 501, end: 514 }, { first: 488, end: 526 }, true),
    ).toEqual({
      first: 500,
      end: 514,
    });
  });

  it.each([
    // metrics, count, index, scrollTop, new scrollTop
    [grid, 1000, 5, 0, 0],
    // Row 3 (items 12 to 15) ends 30 px below the area.
    [grid, 1000, 13, 0, 30],
    // Upwards, the row's top meets the area's top; the first row brings in the space before it.
    [grid, 1000, 40, rowTop(grid, 20), rowTop(grid, 10)],
    [grid, 1000, 2, rowTop(grid, 20), 0],
    // The last row brings in the space after it.
    [grid, 1000, 999, 0, contentHeight(grid, 1000) - HEIGHT],
    // In the list the row must come out from under the header.
    [list, 1000, 10, 10 * 30, 10 * 30],
    [list, 1000, 9, 10 * 30, 9 * 30],
    [list, 1000, 30, 0, 28 + 31 * 30 - HEIGHT],
  ])('%o: item %i from %i px is revealed at %i px', (metrics, count, index, scrollTop, target) => {
    expect(revealScroll(metrics, count, index, scrollTop, HEIGHT)).toBe(target);
  });

  it('keeps an anchor row where it stood after the layout changed', () => {
    expect(anchoredScroll(grid, 400)).toBe(rowTop(grid, 100));
    expect(anchoredScroll(list, 400, 7)).toBe(400 * 30 + 7);
    expect(anchoredScroll(grid, 3, 50)).toBe(0);
  });
});
