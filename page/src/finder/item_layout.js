// Where the Finder's items stand in the item area, worked out from the style sheet's sizes rather than
// from drawn elements: the area lays its items out in rows of `columns` cells of one height, so an
// item's place, the rows a scroll position shows and the items worth drawing follow from its position
// in the listing alone. Pure functions of plain numbers.
//
// metrics: { columns, rowHeight (the height of a row), rowGap (the space between two rows), top (from
// the top of the scrolled content to the first row), bottom (from the last row to the end), cover (how
// much of the area's top a header that stays in place hides, 0 without one) }.

export function rowCount(count, columns) {
  return Math.ceil(count / Math.max(1, columns));
}

// The distance from one row's top to the next one's.
export function pitchOf(metrics) {
  return metrics.rowHeight + metrics.rowGap;
}

export function rowTop(metrics, row) {
  return metrics.top + row * pitchOf(metrics);
}

// The height of the whole scrolled content for `count` items.
export function contentHeight(metrics, count) {
  const rows = rowCount(count, metrics.columns);
  if (rows === 0) return metrics.top + metrics.bottom;
  return rowTop(metrics, rows) - metrics.rowGap + metrics.bottom;
}

// The rows that are at least partly in view at `scrollTop` in an area `height` pixels high, as
// { first, end } with `end` past the last; the rows under a header that stays in place do not count.
export function visibleRows(metrics, count, scrollTop, height) {
  const rows = rowCount(count, metrics.columns);
  const pitch = pitchOf(metrics);
  const from = scrollTop + metrics.cover - metrics.top;
  const to = scrollTop + height - metrics.top;
  const first = Math.max(0, Math.floor((from + metrics.rowGap) / pitch));
  const end = Math.min(rows, Math.max(first, Math.ceil(to / pitch)));
  return { first: Math.min(first, rows), end };
}

// How many whole rows one screen shows: what PageDown and PageUp move by, and the margin drawn above
// and below the rows in view.
export function pageRows(metrics, height) {
  const room = height - metrics.cover + metrics.rowGap;
  return Math.max(1, Math.floor(room / pitchOf(metrics)));
}

// The rows worth drawing at `scrollTop`: those in view and a screen more above and below (a row more
// than PageDown moves, so that the rows it brings in are drawn already), as { first, end }. With
// `evenStart` the first row is an even one, so that rows striped by their place among their siblings
// keep their stripe whichever row the drawing starts at.
export function windowRows(metrics, count, scrollTop, height, evenStart = false) {
  const rows = rowCount(count, metrics.columns);
  const seen = visibleRows(metrics, count, scrollTop, height);
  const margin = pageRows(metrics, height) + 1;
  let first = Math.max(0, seen.first - margin);
  if (evenStart) first -= first % 2;
  return { first, end: Math.min(rows, seen.end + margin) };
}

// The rows to draw at once when the rows in view (`seen`) are not all drawn: those in view and, when
// they touch the rows drawn already, these too, as far as `bound` (the window with a screen more on each
// side), so that a move within the window costs no drawing at all while a run of moves between two
// frames cannot pile up rows; the window itself (windowRows) is drawn after the frame, which also lets
// go of the rows that left it. With `evenStart` the first row is an even one. All are { first, end } in
// rows.
export function urgentRows(drawn, seen, bound, evenStart = false) {
  const touching = drawn.first <= seen.end && drawn.end >= seen.first && drawn.end > drawn.first;
  const rows = touching
    ? {
        first: Math.min(seen.first, Math.max(bound.first, drawn.first)),
        end: Math.max(seen.end, Math.min(bound.end, drawn.end)),
      }
    : seen;
  const first = evenStart ? rows.first - (rows.first % 2) : rows.first;
  return { first, end: rows.end };
}

// One step from the drawn rows toward the window (`wanted`): at most `step` rows more on each side, and
// none of those outside it, so that filling a window costs several short tasks instead of one long one.
// A window apart from the drawn rows is drawn whole. With `evenStart` the first row is an even one
// (the window's first row is).
export function towardRows(drawn, wanted, step, evenStart = false) {
  if (drawn.end <= wanted.first || drawn.first >= wanted.end || drawn.end <= drawn.first) return wanted;
  let first = drawn.first > wanted.first ? Math.max(wanted.first, drawn.first - step) : wanted.first;
  if (evenStart) first -= first % 2;
  const end = drawn.end < wanted.end ? Math.min(wanted.end, drawn.end + step) : wanted.end;
  return { first, end };
}

// Whether the drawn rows [first, end) still hold the rows in view with half a screen to spare on each
// side that has rows beyond it; until then scrolling needs no new drawing.
export function windowCovers(metrics, count, drawn, scrollTop, height) {
  const rows = rowCount(count, metrics.columns);
  const seen = visibleRows(metrics, count, scrollTop, height);
  const spare = Math.floor(pageRows(metrics, height) / 2);
  const above = Math.min(spare, seen.first);
  const below = Math.min(spare, rows - seen.end);
  return drawn.first <= seen.first - above && drawn.end >= seen.end + below;
}

// The scroll position that brings item `index` of `count` into view by the smallest move, as
// scrollIntoView with block "nearest" would, with the rows under a header that stays in place taken as
// hidden; the position itself when the item is in view already. The first and last rows are brought in
// with the space before and after them, so that the listing's ends look as they do when scrolled there.
export function revealScroll(metrics, count, index, scrollTop, height) {
  const row = Math.floor(index / Math.max(1, metrics.columns));
  const last = rowCount(count, metrics.columns) - 1;
  const top = rowTop(metrics, row);
  const bottom = top + metrics.rowHeight;
  if (top < scrollTop + metrics.cover) return row === 0 ? 0 : Math.max(0, top - metrics.cover);
  if (bottom > scrollTop + height) {
    const end = row === last ? bottom + metrics.bottom : bottom;
    return Math.max(0, Math.min(top - metrics.cover, end - height));
  }
  return scrollTop;
}

// The scroll position that keeps the row of item `anchor` where it stood, `offset` pixels below the top
// of the area's visible rows, after the layout changed (another column count, another view mode).
export function anchoredScroll(metrics, anchor, offset = 0) {
  const row = Math.floor(anchor / Math.max(1, metrics.columns));
  if (row === 0) return 0;
  return Math.max(0, rowTop(metrics, row) - metrics.cover + offset);
}
