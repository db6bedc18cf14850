import { describe, expect, it } from 'vitest';
import {
  anchoredScroll,
  contentHeight,
  pageRows,
  revealScroll,
  rowTop,
  towardRows,
  urgentRows,
  visibleRows,
  windowCovers,
  windowRows,
} from '../../src/finder/item_layout.js';
import { edgeSpeed } from '../../src/finder/edge_scroll.js';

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

  it('draws a screen and a row more above and below, from an even row where rows are striped', () => {
    expect(pageRows(grid, HEIGHT)).toBe(3);
    expect(pageRows(list, HEIGHT)).toBe(12);
    expect(windowRows(grid, 1000, rowTop(grid, 100), HEIGHT)).toEqual({ first: 96, end: 108 });
    expect(windowRows(list, 1000, 502 * 30, HEIGHT, true)).toEqual({ first: 488, end: 528 });
    expect(windowRows(list, 1000, 502 * 30, HEIGHT, false)).toEqual({ first: 489, end: 528 });
    expect(windowRows(list, 20, 0, HEIGHT, true)).toEqual({ first: 0, end: 20 });
  });

  it.each([
    ['the window around the view', { first: 96, end: 108 }, true],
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

  // Rows 100 to 104 are in view; the rows drawn at once may reach from 80 to 124.
  const bound = { first: 80, end: 124 };
  it.each([
    [
      'a jump: only the rows in view',
      { first: 10, end: 20 },
      { first: 500, end: 504 },
      { first: 500, end: 504 },
    ],
    ['nothing drawn yet', { first: 0, end: 0 }, { first: 0, end: 4 }, { first: 0, end: 4 }],
    [
      'the rows drawn around the view stay',
      { first: 97, end: 103 },
      { first: 100, end: 104 },
      { first: 97, end: 104 },
    ],
    [
      'a move within the drawn rows draws nothing',
      { first: 84, end: 110 },
      { first: 100, end: 104 },
      { first: 84, end: 110 },
    ],
    [
      'rows just after the drawn ones join them',
      { first: 84, end: 100 },
      { first: 100, end: 104 },
      { first: 84, end: 104 },
    ],
    [
      'rows drawn beyond the bound go',
      { first: 60, end: 140 },
      { first: 100, end: 104 },
      { first: 80, end: 124 },
    ],
  ])('rows drawn at once: %s', (_, drawn, seen, urgent) => {
    expect(urgentRows(drawn, seen, bound)).toEqual(urgent);
  });

  it('starts the rows drawn at once at an even row where rows are striped', () => {
    expect(urgentRows({ first: 0, end: 0 }, { first: 501, end: 514 }, bound, true)).toEqual({
      first: 500,
      end: 514,
    });
  });

  it.each([
    // drawn, wanted, step, next
    [
      'grows by a step on each side',
      { first: 100, end: 104 },
      { first: 96, end: 108 },
      2,
      { first: 98, end: 106 },
    ],
    ['reaches the window', { first: 98, end: 106 }, { first: 96, end: 108 }, 2, { first: 96, end: 108 }],
    [
      'lets go of rows outside it at once',
      { first: 90, end: 104 },
      { first: 96, end: 108 },
      2,
      { first: 96, end: 106 },
    ],
    [
      'draws a window apart from the drawn rows whole',
      { first: 10, end: 20 },
      { first: 96, end: 108 },
      2,
      { first: 96, end: 108 },
    ],
    [
      'starts nothing drawn with the whole window',
      { first: 0, end: 0 },
      { first: 0, end: 8 },
      2,
      { first: 0, end: 8 },
    ],
  ])('a step toward the window %s', (_, drawn, wanted, step, next) => {
    expect(towardRows(drawn, wanted, step)).toEqual(next);
  });

  it('keeps a step on an even first row where rows are striped', () => {
    expect(towardRows({ first: 500, end: 514 }, { first: 486, end: 528 }, 7, true)).toEqual({
      first: 492,
      end: 521,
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

describe('scrolling at the edges during a drag', () => {
  // An area 400 px high from y = 100: the zones are its first and last 48 px.
  const box = { left: 0, right: 600, top: 100, bottom: 500, height: 400 };
  it.each([
    ['the middle', 300, 300, 0],
    ['the top edge', 300, 100, -24],
    ['just inside the top zone', 300, 148, 0],
    ['half into the top zone', 300, 124, -13.5],
    ['the bottom edge', 300, 500, 24],
    ['half into the bottom zone', 300, 476, 13.5],
    ['above the area', 300, 90, 0],
    ['below the area', 300, 510, 0],
    ['beside the area', 610, 490, 0],
    // WebKitGTK's first dragenter of a drag.
    ['the page corner', 0, 0, 0],
  ])('a drag at %s scrolls by %d px a frame', (_, x, y, speed) => {
    expect(edgeSpeed(box, x, y)).toBeCloseTo(speed);
  });
});
