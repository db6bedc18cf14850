// A Finder window on folders of thousands of items in real Chromium against the real devsuite, whose
// store is seeded with them at start: exactly the items in view are drawn at any scroll position, in
// both views and at several widths; the last item is reached by End, by scrolling and by ArrowDown held;
// Home, End, PageUp and PageDown; aria-setsize and aria-posinset; a rename deep in the list keeps the
// place; a drop onto a folder that scrolling at the area's edge brought in; axe-core in both views.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { drive, openFinder, settled, toastText, useFinderSuite, viewSel } from './finder_page.js';
import {
  expectExactWindow,
  expectedOrderInPage,
  holdKeyInPage,
  layoutInPage,
  selectedInViewInPage,
  windowInPage,
} from './finder_long.js';

const LONG = 20000;
const DRAG = 3000;
const suite = useFinderSuite({ args: ['--seed-folder', `Long=${LONG}`, '--seed-folder', `Drag=${DRAG}`] });
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();
const area = `${view} .f-items`;
let page;

// Runs one of the in-page checks with its arguments.
const inPage = (fn, ...args) => page.evaluate(`(${fn.toString()})(...${JSON.stringify(args)})`);
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

// Opens the main Finder window in `mode` on the seeded folder `name`, with its expected order known.
async function openLong(name, mode = 'grid') {
  page = await suite.openPage();
  await page.evaluate((m) => localStorage.setItem('vl-desktop-view', m), mode);
  const folder = (await drive(page, 'list', null)).items.find((n) => n.name === name);
  await inPage(expectedOrderInPage, folder.id);
  await openFinder(page, { t: 'folder', id: folder.id });
  return folder;
}

async function scrollArea(top) {
  await page.$eval(
    area,
    (el, t) => {
      el.scrollTop = t;
    },
    top,
  );
  await frame();
}

const report = (layout) => inPage(windowInPage, view, layout);
const selected = () => inPage(selectedInViewInPage, view);

// Gives the window the width that makes the item area `width` pixels wide, at the left of the screen.
async function areaWidth(width) {
  await page.$eval(
    area,
    (el, w) => {
      const win = el.closest('.win');
      win.style.left = '0px';
      win.style.width = `${win.offsetWidth + (w - el.clientWidth)}px`;
    },
    width,
  );
  await frame();
}

// How many presses of ArrowDown take the selection from the first item to the last.
function downPresses(count, columns) {
  let presses = 0;
  for (let index = 0; index < count - 1; index = Math.min(count - 1, index + columns)) presses += 1;
  return presses;
}

describe('a folder of 20,000 items', () => {
  it.each(['grid', 'list'])(
    'draws exactly the items in view in %s view at any scroll position and width',
    async (mode) => {
      await openLong('Long', mode);
      for (const width of [560, 900, 1200]) {
        await areaWidth(width);
        await scrollArea(0);
        const layout = await inPage(layoutInPage, view);
        const rows = Math.ceil(LONG / layout.columns);
        const gap = layout.pitch - layout.cell;
        // The scroll range is the whole listing's: the rows, and the padding after the last.
        expect(layout.scrollHeight).toBe(layout.top + rows * layout.pitch - gap + (mode === 'grid' ? 12 : 0));
        const end = layout.scrollHeight;
        for (const top of [
          0,
          1,
          Math.round(end / 3) + 7,
          Math.round(end / 2) + layout.pitch / 2,
          end - 900,
          end,
        ]) {
          await scrollArea(top);
          const r = await report(layout);
          const where = `${mode}, ${width} px wide, scrolled to ${top}`;
          expectExactWindow(r, where, LONG);
          // In the list every second row is striped, counting from the first, wherever the drawing starts.
          if (mode === 'list') {
            expect(
              r.backgrounds.map((set) => set.length),
              where,
            ).toEqual([1, 1]);
            expect(r.backgrounds[1][0], where).not.toBe(r.backgrounds[0][0]);
          }
          expect(r.scrollHeight).toBe(end);
        }
        // The last item is drawn where scrolling to the end takes it.
        expect((await report(layout)).shown.at(-1)).toBe(LONG - 1);
      }
      await scrollArea(Math.round((await page.$eval(area, (el) => el.scrollHeight)) / 2));
      await page.locator(`${area} .f-it`).nth(4).click();
      if (shots) await page.screenshot({ path: `${shots}/finder-long-${mode}.png` });
      expect(await axeViolations(page, view)).toEqual([]);
    },
  );

  it('keeps the selection and draws each item once through a resize and a change of view mode deep in the list', async () => {
    await openLong('Long');
    await areaWidth(900);
    await scrollArea(0);
    const grid = await inPage(layoutInPage, view);
    await scrollArea(Math.round(grid.scrollHeight * 0.6));
    const position = (await report(grid)).shown[3] + 1;
    await page.locator(`${area} .f-it[aria-posinset="${position}"]`).click();
    const chosen = await selected();
    expect(chosen).toMatchObject({ position, inView: true });
    // Narrower, the grid has fewer columns: the first row in view stays first, the selection stays.
    await areaWidth(600);
    const columns = await page.$eval(
      area,
      (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length,
    );
    expect(columns).toBeLessThan(grid.columns);
    expectExactWindow(await report({ ...grid, columns }), 'grid after the resize', LONG);
    expect(await selected()).toMatchObject({ position, title: chosen.title });
    // In the list (rows of 30 px from the top, the header standing above the area) the same holds.
    await page.locator(`${view} .f-vl`).click();
    await frame();
    const list = { top: 0, pitch: 30, cell: 30, columns: 1 };
    expectExactWindow(await report(list), 'list after the change of view mode', LONG);
    expect(await selected()).toMatchObject({ position, title: chosen.title });
    await page.evaluate(() => localStorage.removeItem('vl-desktop-view'));
  });

  it('reaches the last item by End and by ArrowDown held, and the first by Home', async () => {
    await openLong('Long');
    // A wide area has many columns, so that holding ArrowDown to the end takes fewer presses.
    await areaWidth(1200);
    const last = await page.evaluate(() => window.vlExpected.at(-1));
    const layout = await inPage(layoutInPage, view);
    await page.locator(area).focus();
    await page.keyboard.press('End');
    expect(await selected()).toEqual({ position: LONG, title: last, inView: true });
    await page.keyboard.press('Home');
    expect(await selected()).toEqual({
      position: 1,
      title: await page.evaluate(() => window.vlExpected[0]),
      inView: true,
    });
    expect(await page.$eval(area, (el) => el.scrollTop)).toBe(0);
    const presses = await inPage(holdKeyInPage, view, 'ArrowDown', LONG, 25);
    expect(presses).toBe(downPresses(LONG, layout.columns));
    expect(await selected()).toEqual({ position: LONG, title: last, inView: true });
    expectExactWindow(await report(layout), 'after ArrowDown held', LONG);
  });

  it('moves a screen of rows with PageDown and PageUp, and keeps the active item in the document', async () => {
    await openLong('Long', 'list');
    await page.locator(area).focus();
    const rowsInView = await page.$eval(area, (el) => Math.floor(el.clientHeight / 30));
    await page.keyboard.press('PageDown');
    expect((await selected()).position).toBe(1);
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    expect(await selected()).toMatchObject({ position: 1 + 2 * rowsInView, inView: true });
    await page.keyboard.press('PageUp');
    expect(await selected()).toMatchObject({ position: 1 + rowsInView, inView: true });
    await page.keyboard.press('End');
    await page.keyboard.press('PageUp');
    expect(await selected()).toMatchObject({ position: LONG - rowsInView, inView: true });
    // Scrolled far away, the active item stays in the document, where it stands.
    await scrollArea(0);
    const kept = await page.$eval(area, (el) => {
      const active = document.getElementById(el.getAttribute('aria-activedescendant'));
      return [active?.getAttribute('aria-selected'), el.contains(active), active && active.offsetTop];
    });
    expect(kept).toEqual(['true', true, (LONG - rowsInView - 1) * 30]);
    await page.keyboard.press('ArrowDown');
    expect(await selected()).toMatchObject({ position: LONG - rowsInView + 1, inView: true });
  });

  it('keeps its scroll position and selection through a rename deep in the list', async () => {
    await openLong('Long', 'list');
    await scrollArea(15000 * 30);
    // A row in view: item 15,001 leads it.
    const row = page.locator(`${area} .f-it[aria-posinset="15006"]`);
    const before = await row.evaluate((e) => ({
      id: e.id,
      title: e.title,
      position: e.getAttribute('aria-posinset'),
    }));
    await row.click({ button: 'right' });
    await page.locator('.ctx[data-level="0"] > button', { hasText: 'Rename…' }).click();
    const renamed = before.title.replace(/(\.\w+)$/, ' renamed$1');
    await page.locator('#dlg-i').fill(renamed);
    await page.keyboard.press('Enter');
    expect(await toastText(page)).toBe(`Renamed to ${renamed}`);
    await page.waitForFunction(
      ([id, name]) => document.getElementById(id)?.title === name,
      [before.id, renamed],
    );
    await settled(page);
    expect(await page.$eval(area, (el) => el.scrollTop)).toBe(15000 * 30);
    expect(await selected()).toEqual({ position: Number(before.position), title: renamed, inView: true });
  });
});

describe('dragging in a folder of 3,000 items', () => {
  it('drops a folder onto one that holding the pointer at the bottom edge brought into view', async () => {
    const folder = await openLong('Drag', 'list');
    const source = 'Folder 10';
    const target = 'Folder 2000';
    const targetSel = `${area} .f-it[title="${target}"]`;
    expect(await page.locator(targetSel).count()).toBe(0);
    const from = await page.locator(`${area} .f-it[title="${source}"]`).boundingBox();
    const box = await page.locator(area).boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 60, from.y + 40, { steps: 4 });
    // Near the bottom edge the area scrolls on its own while the pointer rests.
    await page.mouse.move(box.x + 200, box.y + box.height - 6, { steps: 6 });
    await page.waitForFunction((sel) => {
      const el = document.querySelector(sel);
      const a = el?.closest('.f-items').getBoundingClientRect();
      const r = el?.getBoundingClientRect();
      return !!r && r.top > a.top + 60 && r.bottom < a.bottom - 60;
    }, targetSel);
    // Out of the edge the scrolling stops, and the target stays where it is.
    await page.mouse.move(box.x + 200, box.y + box.height / 2, { steps: 2 });
    const to = await page.locator(targetSel).boundingBox();
    await page.mouse.move(to.x + 200, to.y + to.height / 2, { steps: 3 });
    await page.mouse.move(to.x + 203, to.y + to.height / 2 + 2, { steps: 2 });
    expect(await page.$$eval(`${area} .drop-on`, (els) => els.map((e) => e.title))).toEqual([target]);
    if (shots) await page.screenshot({ path: `${shots}/finder-long-drag.png` });
    await page.mouse.up();
    expect(await toastText(page)).toBe(`Moved to ${target}`);
    await settled(page);
    const moved = (await drive(page, 'list', folder.id)).items.find((n) => n.name === target);
    expect((await drive(page, 'list', moved.id)).items.map((n) => n.name)).toEqual([source]);
    expect(await page.locator(`${area} .f-it[title="${source}"]`).count()).toBe(0);
  });
});
