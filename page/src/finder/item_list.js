// The drawn part of a Finder view's item area. A folder may hold a hundred thousand items, and an engine
// that lays out and paints every one of them takes seconds, so only the rows in view are drawn, with
// one screen more above and below; two boxes before and after them (the area's ::before and ::after,
// sized through --f-before and --f-after) stand for the rows not drawn, so the scroll range and every
// item's place are those of the whole listing. Rows leaving the window are reused for the rows coming
// in. An item that must stay in the document while out of view (the active one, which
// aria-activedescendant names, and the one being dragged) is kept after the drawn rows, placed where it
// stands. Dragging near the area's top or bottom edge scrolls it (edge_scroll.js).
//
// This module knows items only by their position in the listing: the view says what fills an item and
// whether it is selected, and it never asks which items happen to be drawn.
import {
  anchoredScroll,
  contentHeight,
  pageRows,
  revealScroll,
  rowCount,
  rowTop,
  towardRows,
  urgentRows,
  visibleRows,
  windowCovers,
  windowRows,
} from './item_layout.js';
import { scrollAtEdges } from './edge_scroll.js';

// Items kept for reuse beyond those drawn; more would only hold memory.
const POOL_LIMIT = 200;

const px = (value) => Number.parseFloat(value) || 0;

// The widths of the grid's column tracks as laid out. The style sheet fills the width with as many
// columns as fit, which a division of the width cannot predict once gaps and padding count, so the
// count is read from the laid-out grid itself.
function trackWidths(tracks) {
  return String(tracks ?? '')
    .trim()
    .split(/\s+/)
    .filter((track) => track.endsWith('px'))
    .map(px);
}

// The sizes the style sheet gives the area in `mode` (see item_layout.js), with what placing one item
// on its own needs: the grid's left padding, column widths and gap.
function readMetrics(area, mode) {
  const style = getComputedStyle(area);
  const padTop = px(style.paddingTop);
  const padBottom = px(style.paddingBottom);
  if (mode === 'grid') {
    const gap = px(style.rowGap);
    const tracks = trackWidths(style.gridTemplateColumns);
    // The boxes standing for the rows not drawn are rows of the grid, each with a gap beside it.
    return {
      columns: Math.max(1, tracks.length),
      rowHeight: px(style.getPropertyValue('--cell-height')),
      rowGap: gap,
      top: padTop + gap,
      bottom: padBottom + gap,
      cover: 0,
      left: px(style.paddingLeft),
      track: tracks[0] ?? 0,
      columnGap: px(style.columnGap),
    };
  }
  const head = px(style.getPropertyValue('--head-height'));
  return {
    columns: 1,
    rowHeight: px(style.getPropertyValue('--row-height')),
    rowGap: 0,
    top: padTop + head,
    bottom: padBottom,
    cover: head,
  };
}

// area: the item area. create(mode) makes an empty item element; render(el, index) fills it with item
// `index` of the listing, selected state included; renderSelected(el, index) writes only the selected
// state; active() is the index of the item that must stay drawn (-1 for none). Listeners end with
// `signal`.
export function createItemList(area, { create, render, renderSelected, active, signal }) {
  let count = 0;
  let mode = null;
  let metrics = null;
  let height = 0;
  let width = 0;
  // The drawn rows: items [first, end) in the flow, in listing order, and the items kept out of it.
  let first = 0;
  let end = 0;
  let drawn = new Map();
  const kept = new Map();
  const positions = new WeakMap();
  let pool = [];
  let dragged = -1;
  // The scroll position as last set or reported: reading it from the area would make the engine lay
  // out whatever changed since, on every key press.
  let scrollPos = 0;
  // The position this list set last, until the scroll event reporting it (see scrolled()).
  let echo = null;

  const cols = () => metrics?.columns ?? 1;
  const rowsOf = (from, to) => ({ first: Math.floor(from / cols()), end: Math.ceil(to / cols()) });

  function measure() {
    metrics = readMetrics(area, mode);
    height = area.clientHeight;
    width = area.clientWidth;
  }

  function recycle(el) {
    el.remove();
    el.removeAttribute('style');
    positions.delete(el);
    if (pool.length < POOL_LIMIT) pool.push(el);
  }

  // The element of item `index`, filled: one kept out of the window comes back into it.
  function take(index) {
    let el = kept.get(index);
    if (el) {
      kept.delete(index);
      el.removeAttribute('style');
    } else {
      el = pool.pop() ?? create(mode);
    }
    render(el, index);
    positions.set(el, index);
    return el;
  }

  // Places a kept item where it would stand among all the items.
  function position(el, index) {
    const row = Math.floor(index / cols());
    const style = { position: 'absolute', top: `${rowTop(metrics, row)}px` };
    if (mode === 'grid') {
      const column = index % cols();
      style.left = `${metrics.left + column * (metrics.track + metrics.columnGap)}px`;
      style.width = `${metrics.track}px`;
    } else {
      Object.assign(style, { left: '0', right: '0' });
    }
    Object.assign(el.style, style);
  }

  // Keeps drawn the items that must not leave the document, and lets go of those that need not stay.
  function keepNeeded() {
    const needed = new Set([active(), dragged].filter((i) => i >= 0 && i < count));
    for (const [index, el] of kept) {
      if (!needed.has(index)) {
        kept.delete(index);
        recycle(el);
      }
    }
    for (const index of needed) {
      if (drawn.has(index) || kept.has(index)) continue;
      const el = take(index);
      position(el, index);
      kept.set(index, el);
      area.append(el);
    }
  }

  function setSpacers() {
    const rows = rowCount(count, cols());
    const pitch = metrics.rowHeight + metrics.rowGap;
    const { first: firstRow, end: endRow } = rowsOf(first, end);
    area.style.setProperty('--f-before', `${firstRow * pitch}px`);
    area.style.setProperty('--f-after', `${Math.max(0, rows - endRow) * pitch}px`);
  }

  // Draws items [from, to): rows drawn already stay as they are, the others are reused for the new.
  function place(from, to) {
    const keep = new Map();
    for (const [index, el] of drawn) {
      if (index >= from && index < to) keep.set(index, el);
      else if (index === active() || index === dragged) {
        position(el, index);
        kept.set(index, el);
        area.append(el);
      } else recycle(el);
    }
    const lo = keep.size ? Math.max(from, first) : to;
    const hi = keep.size ? Math.min(to, end) : to;
    const build = (a, b) => {
      const part = document.createDocumentFragment();
      for (let i = a; i < b; i += 1) {
        const el = take(i);
        keep.set(i, el);
        part.append(el);
      }
      return part;
    };
    const head = build(from, lo);
    const tail = build(hi, to);
    if (lo < hi) {
      keep.get(lo).before(head);
      keep.get(hi - 1).after(tail);
    } else {
      // Nothing stayed: the rows go first, before the items kept out of the window.
      const at = area.firstChild;
      area.insertBefore(head, at);
      area.insertBefore(tail, at);
    }
    drawn = keep;
    first = from;
    end = to;
    setSpacers();
  }

  // The window with a screen more on each side: how far rows drawn at once may reach.
  const beyond = (rows) => {
    const screen = pageRows(metrics, height);
    return { first: Math.max(0, rows.first - screen), end: rows.end + screen };
  };

  // Draws what scrollTop `at` shows, unless the drawn rows still cover it. Only the rows in view are
  // drawn at once (with those already drawn around them); the rest of the window follows from the
  // frame after the next, half a screen a frame (`step` is such a step), so that a jump or a new
  // listing shows its rows in the next frame however much is still to be drawn around them, a move
  // within the window draws nothing at once, and no frame draws much. `force` draws even where the
  // drawn rows seem to cover the view (the layout changed).
  function draw(at = scrollPos, { step = false, force = false } = {}) {
    if (!count || !metrics || height <= 0) return;
    const drawnRows = rowsOf(first, end);
    if (force || step || !windowCovers(metrics, count, drawnRows, at, height)) {
      const even = mode === 'list';
      const wanted = windowRows(metrics, count, at, height, even);
      let rows = wanted;
      if (!force) {
        rows = step
          ? towardRows(drawnRows, wanted, Math.ceil(pageRows(metrics, height) / 2), even)
          : urgentRows(drawnRows, visibleRows(metrics, count, at, height), beyond(wanted), even);
      }
      if (force || rows.first !== drawnRows.first || rows.end !== drawnRows.end) {
        place(rows.first * cols(), Math.min(count, rows.end * cols()));
      }
      if (rows.first !== wanted.first || rows.end !== wanted.end) drawMarginsLater();
    }
    keepNeeded();
  }

  // The window's margins, drawn a step a frame from the frame after the one that shows the rows in
  // view. Each step is written in an animation frame callback, just before the engine lays the frame
  // out, so that the rows it adds are laid out with the frame rather than by whatever script reads
  // geometry next (a key press's scroll, which would then wait for that layout).
  // A step that leaves more to draw asks for the next one in the next frame.
  let marginsDue = false;
  let stepping = false;
  function drawMarginsLater() {
    if (marginsDue) return;
    marginsDue = true;
    const step = () => {
      marginsDue = false;
      if (signal?.aborted) return;
      stepping = true;
      try {
        draw(scrollPos, { step: true });
      } finally {
        stepping = false;
      }
    };
    requestAnimationFrame(stepping ? step : () => requestAnimationFrame(step));
  }

  function maxScroll() {
    return Math.max(0, contentHeight(metrics, count) - height);
  }

  // Scrolls before anything is drawn: the boxes standing for the rows not drawn keep the scroll range
  // whole, and setting the position lays the area out, which costs least while nothing in it changed
  // since the last frame. The rows the position brings in are drawn after, for the next frame's layout.
  function scrollTo(target) {
    const at = Math.min(maxScroll(), Math.max(0, target));
    const before = scrollPos;
    area.scrollTop = at;
    // The engine may round a fractional position; what it shows is what counts.
    scrollPos = area.scrollTop;
    // No scroll event follows a position that did not change.
    echo = scrollPos !== before ? scrollPos : null;
    draw(scrollPos);
  }

  // The scroll event that reports a position this list set itself needs no reading of the position,
  // which would make the engine lay out the rows just drawn there and then, ahead of the frame's own
  // layout. A scroll by the person in the same frame is caught once the frame is laid out, when reading
  // the position costs nothing.
  function readScroll() {
    if (signal?.aborted) return;
    const at = area.scrollTop;
    if (at === scrollPos) return;
    scrollPos = at;
    draw();
  }
  function scrolled() {
    if (echo === null || echo !== scrollPos) {
      scrollPos = area.scrollTop;
      draw();
      return;
    }
    echo = null;
    requestAnimationFrame(() => setTimeout(readScroll, 0));
  }

  // The first item of the first row in view, and how far below the top of the visible rows that row's
  // top stands: what a change of layout keeps in place.
  function anchor() {
    const at = scrollPos;
    const row = visibleRows(metrics, count, at, height).first;
    return { index: row * cols(), offset: at + metrics.cover - rowTop(metrics, row) };
  }

  function forgetDrawn(keepPool) {
    for (const el of [...drawn.values(), ...kept.values()]) {
      el.remove();
      el.removeAttribute('style');
      positions.delete(el);
      if (keepPool && pool.length < POOL_LIMIT) pool.push(el);
    }
    drawn = new Map();
    kept.clear();
    first = 0;
    end = 0;
  }

  // The area changed size: a new width may bring another column count, a new height another window.
  function resized() {
    if (!count || !mode) return;
    if (area.clientWidth === width && area.clientHeight === height) return;
    const before = metrics && height > 0 ? anchor() : null;
    measure();
    if (height <= 0) return;
    for (const [index, el] of kept) position(el, index);
    if (!before) {
      scrollPos = area.scrollTop;
      draw(scrollPos, { force: true });
      return;
    }
    const at = anchoredScroll(metrics, before.index, before.offset);
    draw(Math.min(maxScroll(), at), { force: true });
    scrollTo(at);
  }

  const on = (type, handler, options = {}) => area.addEventListener(type, handler, { signal, ...options });
  on('scroll', () => scrolled(), { passive: true });
  on('dragstart', (event) => {
    const item = event.target instanceof Element ? event.target.closest('.f-it') : null;
    if (item && positions.has(item)) dragged = positions.get(item);
  });
  on('dragend', () => {
    dragged = -1;
    keepNeeded();
  });
  scrollAtEdges(
    area,
    (by) => {
      const before = scrollPos;
      scrollTo(before + by);
      return scrollPos !== before;
    },
    signal,
  );
  const observer = new ResizeObserver(() => resized());
  observer.observe(area);
  signal?.addEventListener('abort', () => observer.disconnect());

  return {
    // Draws a listing of `total` items in `viewMode` from scratch, scrolled to `scrollTop`, or so that
    // the row of item `anchorIndex` leads the view.
    show(total, viewMode, { scrollTop = 0, anchorIndex = null } = {}) {
      const sameMode = viewMode === mode;
      forgetDrawn(sameMode);
      if (!sameMode) pool = [];
      count = total;
      mode = viewMode;
      area.replaceChildren();
      measure();
      if (height <= 0) return;
      // The whole listing's scroll range, for the scroll position to be set before any row is drawn.
      setSpacers();
      scrollTo(anchorIndex != null ? anchoredScroll(metrics, anchorIndex) : scrollTop);
    },
    // Forgets what is drawn, before something else takes the area.
    clear() {
      forgetDrawn(true);
      count = 0;
      scrollPos = 0;
      area.style.removeProperty('--f-before');
      area.style.removeProperty('--f-after');
    },
    // Writes the selected state of items `indices` where they are drawn, and keeps the active item
    // drawn. Nothing else changes.
    update(indices) {
      for (const index of indices) {
        const el = drawn.get(index) ?? kept.get(index);
        if (el) renderSelected(el, index);
      }
      keepNeeded();
    },
    // Writes the selected state of every drawn item, after a change of many.
    updateDrawn() {
      for (const [index, el] of [...drawn, ...kept]) renderSelected(el, index);
      keepNeeded();
    },
    // The positions of the items a box touches; the box is in the scrolled content's coordinates
    // (from the area's top left corner at scroll position 0), worked out from the layout alone.
    indicesIn({ left, top, right, bottom }) {
      if (!metrics || !count) return [];
      const pitch = metrics.rowHeight + metrics.rowGap;
      const rows = rowCount(count, cols());
      const firstRow = Math.max(0, Math.floor((top - metrics.top) / pitch));
      const found = [];
      for (let row = firstRow; row < rows && rowTop(metrics, row) <= bottom; row += 1) {
        if (rowTop(metrics, row) + metrics.rowHeight < top) continue;
        for (let column = 0; column < cols(); column += 1) {
          const index = row * cols() + column;
          if (index >= count) break;
          if (mode === 'grid') {
            const x = metrics.left + column * (metrics.track + metrics.columnGap);
            if (x > right || x + metrics.track < left) continue;
          }
          found.push(index);
        }
      }
      return found;
    },
    // Scrolls item `index` into view by the smallest move, draws the rows that brings in, and gives the
    // item's element.
    reveal(index) {
      if (!metrics || index < 0 || index >= count) return null;
      const at = scrollPos;
      const target = revealScroll(metrics, count, index, at, height);
      if (target !== at) scrollTo(target);
      else keepNeeded();
      return drawn.get(index) ?? kept.get(index) ?? null;
    },
    // The area's scroll position as it stands, read from the area (the position this list keeps for
    // itself may lag a scroll of the person's own by a frame).
    scrollTop: () => area.scrollTop,
    columns: () => cols(),
    pageRows: () => (metrics ? pageRows(metrics, height) : 1),
    // The first item of the first row in view.
    firstVisible: () => (metrics && count ? anchor().index : 0),
  };
}
