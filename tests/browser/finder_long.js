// Checks of a Finder view showing a long listing, run inside the page by the browser and the host tests
// alike (the host sends them through WebDriver, so each is a plain function that stands on its own):
// the listing's expected order, the layout measured from the drawn items, what is drawn at a scroll
// position against what is in view, and a key held down; and the assertions on what windowInPage saw.
import { expect } from 'vitest';

// What windowInPage reported (`where` names the place) is exactly the items in view of a listing of
// `count` items, each drawn once, where the layout puts it, under its own name.
export function expectExactWindow(r, where, count) {
  expect(r.shown, where).toEqual(r.expected);
  expect(r.hit, where).toEqual(r.expected);
  expect(r.duplicates, where).toBe(0);
  expect(r.drift, where).toBeLessThan(0.5);
  expect(r.namesInOrder, where).toBe(true);
  expect(r.sizes, where).toEqual([String(count)]);
}

// Runs in the page: the names of folder `folderId` in the order the Finder must show them (folders
// first, then the locale's order with numbers compared as numbers), kept as window.vlExpected.
export async function expectedOrderInPage(folderId) {
  const { items } = await window.vl.drive.driveApi.list(folderId);
  const collator = new Intl.Collator(undefined, { numeric: true });
  const sorted = [...items].sort(
    (a, b) => (b.kind === 'folder') - (a.kind === 'folder') || collator.compare(a.name, b.name),
  );
  window.vlExpected = sorted.map((n) => n.name);
  return window.vlExpected.length;
}

// Runs in the page: the item area's layout as drawn at the top of the listing (scrolled to 0): the
// first row's top in the scrolled content, the distance from one row to the next, a cell's height and
// the number of columns, all measured from the items themselves.
export function layoutInPage(viewSelector) {
  const area = document.querySelector(`${viewSelector} .f-items`);
  const box = area.getBoundingClientRect();
  const items = [...area.querySelectorAll('.f-it')].filter((e) => !e.style.position);
  const topOf = (e) => e.getBoundingClientRect().top - box.top + area.scrollTop;
  const tops = [...new Set(items.map(topOf))].sort((a, b) => a - b);
  return {
    top: tops[0],
    pitch: tops[1] - tops[0],
    cell: items[0].getBoundingClientRect().height,
    columns: items.filter((e) => topOf(e) === tops[0]).length,
    scrollHeight: area.scrollHeight,
  };
}

// Runs in the page: what the item area draws at its scroll position, measured against `layout` (from
// layoutInPage). `shown` are the positions of the drawn items that are at least partly in view (the
// list's header stands above the area), `expected` those the layout puts in view; `hit` the
// positions found under the centre of each expected item's visible part; `drift` how far any drawn
// item stands from the place the layout gives its position; `duplicates` items drawn twice;
// `backgrounds` the backgrounds of the shown items at even and at odd positions.
export function windowInPage(viewSelector, layout) {
  const area = document.querySelector(`${viewSelector} .f-items`);
  const box = area.getBoundingClientRect();
  const viewTop = area.scrollTop;
  const viewBottom = area.scrollTop + area.clientHeight;
  const all = [...area.querySelectorAll('.f-it')];
  const count = Number(all[0]?.getAttribute('aria-setsize') ?? 0);
  const positionOf = (e) => Number(e.getAttribute('aria-posinset')) - 1;
  const duplicates =
    all.length - new Set(all.map(positionOf)).size + (all.length - new Set(all.map((e) => e.id)).size);
  let drift = 0;
  const shown = [];
  const columnX = new Map();
  for (const e of all) {
    const r = e.getBoundingClientRect();
    const index = positionOf(e);
    const top = r.top - box.top + area.scrollTop;
    drift = Math.max(drift, Math.abs(top - (layout.top + Math.floor(index / layout.columns) * layout.pitch)));
    if (top < viewBottom && top + r.height > viewTop) {
      shown.push(index);
      columnX.set(index % layout.columns, r.left + r.width / 2);
    }
  }
  shown.sort((a, b) => a - b);
  const expected = [];
  const hit = [];
  for (let row = 0; row * layout.columns < count; row += 1) {
    const top = layout.top + row * layout.pitch;
    if (top >= viewBottom || top + layout.cell <= viewTop) continue;
    const from = Math.max(top, viewTop);
    const to = Math.min(top + layout.cell, viewBottom);
    const y = box.top - area.scrollTop + (from + to) / 2;
    for (let column = 0; column < layout.columns && row * layout.columns + column < count; column += 1) {
      const index = row * layout.columns + column;
      expected.push(index);
      // A sliver of less than two pixels is in view, but too thin to point at reliably.
      const under = document.elementFromPoint(columnX.get(column) ?? -1, y)?.closest('.f-it');
      hit.push(to - from < 2 ? index : under ? positionOf(under) : -1);
    }
  }
  const byPosition = new Map(all.map((e) => [positionOf(e), e]));
  const names = shown.map((i) => byPosition.get(i).title);
  // The background of every shown item, in two sets: items at even and at odd positions.
  const backgrounds = [0, 1].map((parity) => [
    ...new Set(
      shown.filter((i) => i % 2 === parity).map((i) => getComputedStyle(byPosition.get(i)).backgroundColor),
    ),
  ]);
  return {
    shown,
    expected,
    hit,
    drift,
    duplicates,
    sizes: [...new Set(all.map((e) => e.getAttribute('aria-setsize')))],
    namesInOrder: names.every((name, k) => name === window.vlExpected?.[shown[k]]),
    backgrounds,
    scrollHeight: area.scrollHeight,
  };
}

// Runs in the page: whether the item area's selected item is item `position` (1-based), drawn in view
// and named by the area's aria-activedescendant.
export function selectedInViewInPage(viewSelector) {
  const area = document.querySelector(`${viewSelector} .f-items`);
  const active = document.getElementById(area.getAttribute('aria-activedescendant') ?? '');
  const selected = [...area.querySelectorAll('.f-it[aria-selected="true"]')];
  if (!active || selected.length !== 1 || selected[0] !== active) return null;
  const box = area.getBoundingClientRect();
  const top = box.top;
  const r = active.getBoundingClientRect();
  const inView = r.top >= top - 0.5 && r.bottom <= box.top + area.clientHeight + 0.5;
  return { position: Number(active.getAttribute('aria-posinset')), title: active.title, inView };
}

// Runs in the page: ArrowDown (or `key`) held on the item area, as the keyboard repeats it, until the
// selection stops moving or `limit` presses; a frame is drawn after every `perFrame` presses, as a
// held key gives the engine time to draw between repeats. Resolves to the number of presses that moved
// the selection.
export async function holdKeyInPage(viewSelector, key, limit, perFrame) {
  const area = document.querySelector(`${viewSelector} .f-items`);
  area.focus();
  const position = () => area.getAttribute('aria-activedescendant');
  let moved = 0;
  for (let press = 0; press < limit; press += 1) {
    const before = position();
    area.dispatchEvent(
      new KeyboardEvent('keydown', { key, repeat: press > 0, bubbles: true, cancelable: true }),
    );
    if (position() === before && press > 0) break;
    moved += 1;
    if (press % perFrame === perFrame - 1)
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  }
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return moved;
}
