// A Finder window on folders of thousands of items in the real host (WebKitGTK under Xvfb) against the
// real devsuite, whose store is seeded with them at start: exactly the items in view are drawn at any
// scroll position in both views and at several widths; End, Home, PageUp and PageDown typed on the
// display and ArrowDown held; aria-setsize and aria-posinset; a rename deep in the list keeps the
// place; a drop with the real pointer onto a folder that scrolling at the area's edge brought in;
// axe-core in both views.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import path from 'node:path';
import { axeViolations } from '../support/axe.js';
import { xdotool } from '../support/host.js';
import { hostScreenshot } from '../support/host_page.js';
import { scriptCall } from '../browser/finder_drop.js';
import {
  expectExactWindow,
  expectedOrderInPage,
  holdKeyInPage,
  layoutInPage,
  selectedInViewInPage,
  windowInPage,
} from '../browser/finder_long.js';
import { desktopDriver } from './desktop_host.js';
import { hostSettled, hostView as view, openHostFinder, startFinderHost } from './finder_host.js';
import { hoverDrag, realPointer, recordDragInPage, startDrag } from './real_pointer.js';

// WebKitGTK draws in software here; a busy shared machine makes every step slower.
vi.setConfig({ testTimeout: 300000, hookTimeout: 300000 });

const LONG = 20000;
const DRAG = 3000;
const area = `${view} .f-items`;
const shots = process.env.VL_SHOTS_DIR;
const q = JSON.stringify;
let parts;
let d;

beforeAll(async () => {
  parts = await startFinderHost({
    devsuiteArgs: ['--seed-folder', `Long=${LONG}`, '--seed-folder', `Drag=${DRAG}`],
  });
  d = desktopDriver(parts.driver, parts.session);
});

afterAll(async () => {
  await parts?.stop();
});

const run = (fn, ...args) => d.js(scriptCall(fn), ...args);
// An in-page function that answers a promise, through WebDriver's asynchronous script.
const runAsync = (fn, ...args) =>
  parts.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve((${fn.toString()}).apply(null, [...arguments].slice(0, -1))).then(done, (e) => done({ failed: String(e) }));`,
    args,
  );
const frame = () => runAsync(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

async function openLong(name, mode = 'grid') {
  await d.js('localStorage.setItem("vl-desktop-view", arguments[0]);', mode);
  const id = await runAsync(
    async (folder) => (await window.vl.drive.driveApi.list(null)).items.find((n) => n.name === folder).id,
    name,
  );
  expect(await runAsync(expectedOrderInPage, id)).toBe(name === 'Long' ? LONG : DRAG);
  await openHostFinder(parts.session, { t: 'folder', id });
  return id;
}

async function scrollArea(top) {
  await d.js(`document.querySelector(${q(area)}).scrollTop = arguments[0];`, top);
  await frame();
}

// Gives the window the width that makes the item area `width` pixels wide, at the left of the screen.
async function areaWidth(width) {
  await d.js(
    `const el = document.querySelector(${q(area)}); const win = el.closest('.win');
     win.style.left = '0px'; win.style.width = (win.offsetWidth + (arguments[0] - el.clientWidth)) + 'px';`,
    width,
  );
  await frame();
}

// Real keys on the X display, with the item area focused.
async function keys(...names) {
  await d.js(`document.querySelector(${q(area)}).focus();`);
  for (const name of names) await xdotool(parts.host.env, 'key', name);
}

const selected = () => run(selectedInViewInPage, view);

describe('a folder of 20,000 items in the host', () => {
  it.each(['grid', 'list'])('draws exactly the items in view in %s view', async (mode) => {
    await openLong('Long', mode);
    for (const width of [560, 1000]) {
      await areaWidth(width);
      await scrollArea(0);
      const layout = await run(layoutInPage, view);
      const end = layout.scrollHeight;
      for (const top of [0, Math.round(end / 3) + 7, Math.round(end / 2) + layout.pitch / 2, end]) {
        await scrollArea(top);
        const r = await run(windowInPage, view, layout);
        expectExactWindow(r, `${mode}, ${width} px wide, scrolled to ${top}`, LONG);
        expect(r.scrollHeight).toBe(end);
      }
      expect((await run(windowInPage, view, layout)).shown.at(-1)).toBe(LONG - 1);
    }
    await scrollArea(Math.round((await d.js(`return document.querySelector(${q(area)}).scrollHeight;`)) / 2));
    await d.js(`document.querySelectorAll(${q(`${area} .f-it`)})[4].click();`);
    if (shots) await hostScreenshot(parts.session, path.join(shots, `host-finder-long-${mode}.png`));
    expect(await axeViolations(parts.session, view)).toEqual([]);
  });

  it('reaches the ends by End, Home and ArrowDown held, and moves a screen by PageDown and PageUp', async () => {
    await openLong('Long', 'list');
    const [first, last] = await d.js('return [window.vlExpected[0], window.vlExpected.at(-1)];');
    const rowsInView = await d.js(
      `const el = document.querySelector(${q(area)}); return Math.floor(el.clientHeight / 30);`,
    );
    await keys('End');
    expect(await selected()).toEqual({ position: LONG, title: last, inView: true });
    await keys('Prior');
    expect(await selected()).toMatchObject({ position: LONG - rowsInView, inView: true });
    await keys('Home');
    expect(await selected()).toEqual({ position: 1, title: first, inView: true });
    await keys('Next', 'Next');
    expect(await selected()).toMatchObject({ position: 1 + 2 * rowsInView, inView: true });
    // Held ArrowDown in the grid, widened so that the end is fewer rows away.
    await d.click(`${view} .f-vg`);
    await areaWidth(1000);
    await scrollArea(0);
    const layout = await run(layoutInPage, view);
    await keys('Home');
    // WebKit paints a frame here in software, in a good part of a second: a held key's repeats come
    // many to a frame.
    await runAsync(holdKeyInPage, view, 'ArrowDown', LONG, 250);
    expect(await selected()).toEqual({ position: LONG, title: last, inView: true });
    expectExactWindow(await run(windowInPage, view, layout), 'after ArrowDown held', LONG);
  });

  it('keeps its scroll position and selection through a rename deep in the list', async () => {
    await openLong('Long', 'list');
    await scrollArea(15000 * 30);
    const row = `${area} .f-it[aria-posinset="15006"]`;
    const before = await d.js(
      `const e = document.querySelector(${q(row)}); e.click(); return [e.id, e.title];`,
    );
    await keys('Menu');
    await d.until(`return !!document.querySelector('.ctx');`, 'the item menu');
    await d.js(
      `[...document.querySelectorAll('.ctx[data-level="0"] > button')].find((b) => b.textContent === 'Rename…').click();`,
    );
    const renamed = before[1].replace(/(\.\w+)$/, ' renamed$1');
    await d.until(`return !!document.querySelector('#dlg-i');`, 'the rename prompt');
    await d.type('#dlg-i', renamed);
    await xdotool(parts.host.env, 'key', 'Return');
    await d.until(
      `return document.getElementById(${q(before[0])})?.title === ${q(renamed)};`,
      'the new name',
      {
        timeoutMs: 120000,
      },
    );
    await hostSettled(parts.session);
    expect(await d.js(`return document.querySelector(${q(area)}).scrollTop;`)).toBe(15000 * 30);
    expect(await selected()).toEqual({ position: 15006, title: renamed, inView: true });
  });
});

describe('dragging with the real pointer in a folder of 3,000 items in the host', () => {
  it('drops a folder onto one that holding the pointer at the bottom edge brought into view', async () => {
    const folderId = await openLong('Drag', 'list');
    await areaWidth(1000);
    const [source, target] = ['Folder 10', 'Folder 2000'];
    const targetSel = `${area} .f-it[title=${q(target)}]`;
    expect(await d.js(`return !!document.querySelector(${q(targetSel)});`)).toBe(false);
    const pointer = await realPointer(d.js, parts.host.env);
    await run(recordDragInPage);
    // WebKitGTK starts a drag with the real pointer only once the window has had a real press.
    await pointer.moveTo(...(await pointer.centre(`${view} .f-name`)));
    await pointer.down();
    await pointer.up();
    await startDrag(pointer, d.js, await pointer.centre(`${area} .f-it[title=${q(source)}]`), source);
    const box = await d.js(`const r = document.querySelector(${q(area)}).getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];`);
    // Near the bottom edge the area scrolls on its own while the pointer rests there. GTK may take the
    // first moves of a drag for its own, so the pointer moves there until the scrolling has begun.
    const scrolled = () => d.js(`return document.querySelector(${q(area)}).scrollTop > 0;`);
    for (let nudge = 0; !(await scrolled()); nudge += 1) {
      if (nudge > 40)
        throw new Error(`no scrolling at the edge: ${await d.js('return window.vlDrag.join(" ");')}`);
      await pointer.moveTo(box[0] + 200 + (nudge % 5), box[1] + box[3] - 6 - (nudge % 3));
    }
    await d.until(
      `const el = document.querySelector(${q(targetSel)}); const a = el?.closest('.f-items').getBoundingClientRect();
       const r = el?.getBoundingClientRect(); return !!r && r.top > a.top + 60 && r.bottom < a.bottom - 60;`,
      'the target scrolled into view',
      { timeoutMs: 120000, intervalMs: 16 },
    );
    // Out of the edge the scrolling stops, and the target stays where it is.
    await pointer.moveTo(box[0] + 200, box[1] + box[3] / 2);
    await hoverDrag(pointer, d.js, await pointer.centre(targetSel), target);
    expect(
      await d.js(`return [...document.querySelectorAll(${q(`${area} .drop-on`)})].map((e) => e.title);`),
    ).toEqual([target]);
    if (shots) await hostScreenshot(parts.session, path.join(shots, 'host-finder-long-drag.png'));
    await pointer.up();
    await d.until(
      `return document.querySelector('#toast.show')?.firstChild?.textContent === ${q(`Moved to ${target}`)};`,
      'the notice',
    );
    await hostSettled(parts.session);
    const inside = await runAsync(
      async (parentId, name) => {
        const api = window.vl.drive.driveApi;
        const folder = (await api.list(parentId)).items.find((n) => n.name === name);
        return (await api.list(folder.id)).items.map((n) => n.name);
      },
      folderId,
      target,
    );
    expect(inside).toEqual([source]);
  });
});
