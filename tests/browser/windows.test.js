// The window manager in real Chromium, driven by real pointer and keyboard events on the harness page.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { useBrowserSuite } from '../support/suite.js';
import { dragBy, rectOf } from '../support/harness.js';

const frameDocument = `<!doctype html><html lang="en"><title>App</title><body>
  <input id="frame-input" aria-label="Frame field"><button id="frame-button">Frame button</button>
  <script>
    window.presses = 0;
    document.addEventListener('pointerdown', () => window.presses++);
  </script></body></html>`;

// Pages opened through env.openHarness are closed after each test.
const env = useBrowserSuite({ harness: { extraPages: { '/frame.html': frameDocument } } });
let page;

// Opens windows by id in the page; each gets the harness's sample body.
async function openWindows(ids, options = {}) {
  await page.evaluate(
    ({ ids, options }) => {
      for (const id of ids) {
        window.vl.openWindow({
          id,
          title: options.titles?.[id] ?? `Window ${id}`,
          body: window.vl.makeBody(options.bodies?.[id] ?? ''),
          w: options.w,
          h: options.h,
        });
      }
    },
    { ids, options },
  );
}

const sel = (id) => `section[aria-labelledby="wt-${id}"]`;

function state() {
  return page.evaluate(() => ({
    active: document.querySelector('.win.active')?.getAttribute('aria-labelledby') ?? null,
    ids: window.vl.listWindows().map((r) => r.id),
    title: window.vl.activeWindowTitle(),
    dragging: document.body.classList.contains('dragging'),
  }));
}

function inlineBox(id) {
  return page.$eval(sel(id), (el) => ({
    left: el.style.left,
    top: el.style.top,
    width: el.style.width,
    height: el.style.height,
  }));
}

async function center(selector) {
  const r = await rectOf(page, selector);
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

describe('opening, reuse and closing', () => {
  it('brings a minimised "finder" back where it was without moving the cascade', async () => {
    page = await env.openHarness();
    await openWindows(['finder', 'other']);
    const before = await rectOf(page, sel('finder'));
    await page.click(`${sel('finder')} .wb-min`);
    expect(await page.$eval(sel('finder'), (el) => getComputedStyle(el).display)).toBe('none');
    expect((await state()).active).toBe('wt-other');
    await openWindows(['finder']);
    expect(await rectOf(page, sel('finder'))).toEqual(before);
    const s = await state();
    expect(s.active).toBe('wt-finder');
    expect(s.title).toBe('Window finder');
    // Two windows were created, so the next one takes the third cascade slot.
    await openWindows(['third']);
    expect(await inlineBox('third')).toMatchObject({ left: '256px', top: '126px' });
  });

  it('activates the highest shown window when the active one is closed by its button', async () => {
    page = await env.openHarness();
    await openWindows(['a', 'b', 'c']);
    // Bring b forward by a press in its body, then minimise c, then close b: a is the one left shown.
    await page.mouse.click(...Object.values(await center(`${sel('b')} .win-body`)));
    await page.evaluate(() => window.vl.minimizeWindow(window.vl.listWindows()[2]));
    await page.evaluate(() => window.vl.listWindows()[0].focus());
    await page.evaluate(() => window.vl.listWindows()[1].focus());
    expect((await state()).active).toBe('wt-b');
    await page.click(`${sel('b')} .wb-close`);
    const s = await state();
    expect(s.ids).toEqual(['a', 'c']);
    expect(s.active).toBe('wt-a');
    expect(await page.evaluate(() => document.activeElement.getAttribute('aria-labelledby'))).toBe('wt-a');
    await page.click(`${sel('a')} .wb-close`);
    expect(await state()).toMatchObject({ active: null, title: '' });
  });

  it('shows markup in a title as text everywhere, including the button labels', async () => {
    page = await env.openHarness();
    const title = `<img src=x onerror="window.__pwned=1"> "quoted" & 'single'`;
    await openWindows(['evil'], { titles: { evil: title } });
    expect(await page.$$eval('.win img', (imgs) => imgs.length)).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    expect(await page.textContent('#wt-evil')).toBe(title);
    const labels = await page.$$eval('.win-btns button', (bs) => bs.map((b) => b.getAttribute('aria-label')));
    expect(labels).toEqual([`Close ${title}`, `Minimize ${title}`, `Maximize ${title}`]);
    expect((await state()).title).toBe(title);
    // The accessible name of the dialog is its title, as text.
    const snapshot = await page.locator(sel('evil')).ariaSnapshot();
    expect(snapshot).toContain('dialog');
    expect(await page.getByRole('dialog', { name: title, exact: true }).count()).toBe(1);
  });

  it('never scrolls its content sideways when a control beyond its right edge takes the focus', async () => {
    page = await env.openHarness();
    const wide = '<input class="far" aria-label="Far field" style="display:block;margin-left:900px">';
    await openWindows(['wide'], { w: 400, h: 300, bodies: { wide } });
    await page.locator(`${sel('wide')} .far`).focus();
    expect(await page.$eval(sel('wide'), (el) => [el.scrollLeft, el.scrollTop])).toEqual([0, 0]);
    // The title bar and its buttons stay in the frame.
    const frame = await rectOf(page, sel('wide'));
    expect((await rectOf(page, `${sel('wide')} .wb-close`)).left).toBeGreaterThan(frame.left);
  });

  it('cascades tall windows only as far down as the space above the dock', async () => {
    page = await env.openHarness();
    const ids = ['t1', 't2', 't3', 't4', 't5', 't6'];
    await openWindows(ids, { w: 900, h: 640 });
    const bottoms = [];
    for (const id of ids) bottoms.push((await rectOf(page, sel(id))).top + 640);
    const { height } = page.viewportSize();
    // The band a maximised window leaves at the bottom is the dock's.
    for (const bottom of bottoms) expect(bottom).toBeLessThanOrEqual(height - 84);
    expect(await inlineBox('t1')).toMatchObject({ top: '70px', height: '640px' });
    expect(await inlineBox('t6')).toMatchObject({ top: `${height - 84 - 640}px` });
  });

  it('passes axe-core with an open window', async () => {
    page = await env.openHarness();
    await openWindows(['finder', 'second']);
    expect(await axeViolations(page)).toEqual([]);
  });
});

describe('title-bar drag', () => {
  it('moves the window with the pointer and clamps at the left and top', async () => {
    page = await env.openHarness();
    await openWindows(['a'], { w: 400, h: 300 });
    // A 400 x 300 window on 1440 x 900 starts at (450, 70).
    expect(await inlineBox('a')).toEqual({ left: '450px', top: '70px', width: '400px', height: '300px' });
    const title = await center(`#wt-a`);
    await dragBy(page, title.x, title.y, 100, 50);
    expect(await inlineBox('a')).toMatchObject({ left: '550px', top: '120px' });
    // Grab the bar near its right end and pull far left and up: 80 px stay on screen, the top stays at 28.
    const bar = await rectOf(page, `${sel('a')} .win-bar`);
    const x = bar.right - 20;
    await dragBy(page, x, bar.top + 10, -x + 1, -bar.top - 9);
    expect(await inlineBox('a')).toMatchObject({ left: '-320px', top: '28px' });
    expect((await state()).dragging).toBe(false);
  });

  it('marks the body as dragging only while the drag lasts, so frames let the pointer through', async () => {
    page = await env.openHarness();
    await openWindows(['app'], { bodies: { app: '<iframe src="/frame.html" title="App frame"></iframe>' } });
    await page.frameLocator('iframe').locator('#frame-button').waitFor();
    const title = await center('#wt-app');
    let during;
    await dragBy(page, title.x, title.y, 30, 30, {
      beforeRelease: async () => {
        during = await page.evaluate(() => ({
          dragging: document.body.classList.contains('dragging'),
          frame: getComputedStyle(document.querySelector('iframe')).pointerEvents,
        }));
      },
    });
    expect(during).toEqual({ dragging: true, frame: 'none' });
    expect(await state()).toMatchObject({ dragging: false });
    expect(await page.$eval('iframe', (f) => getComputedStyle(f).pointerEvents)).toBe('auto');
  });

  it('moves nothing for a maximised window', async () => {
    page = await env.openHarness();
    await openWindows(['a']);
    const title = await center('#wt-a');
    await page.mouse.dblclick(title.x, title.y);
    expect(await page.$eval(sel('a'), (el) => el.className)).toBe('win active max');
    expect(await rectOf(page, sel('a'))).toMatchObject({ left: 0, top: 30, width: 1440, height: 900 - 114 });
    const inline = await inlineBox('a');
    await dragBy(page, title.x, title.y, 120, 80);
    expect(await inlineBox('a')).toEqual(inline);
    expect(await rectOf(page, sel('a'))).toMatchObject({ left: 0, top: 30 });
    // Un-maximised, the window returns to its own geometry.
    await page.click(`${sel('a')} .wb-max`);
    expect(await rectOf(page, sel('a'))).toMatchObject({ left: 200, top: 70, width: 900, height: 580 });
    expect(await page.getAttribute(`${sel('a')} .wb-max`, 'aria-pressed')).toBe('false');
  });

  it.each([
    [640, false],
    [641, true],
  ])('at a viewport width of %d the drag moves the window: %s', async (width, moves) => {
    page = await env.openHarness({ width, height: 800 });
    await openWindows(['a'], { w: 400, h: 300 });
    const inline = await inlineBox('a');
    const rect = await rectOf(page, sel('a'));
    const title = await center('#wt-a');
    await dragBy(page, title.x, title.y, -40, 60);
    if (moves) {
      expect(await inlineBox('a')).not.toEqual(inline);
      expect(await rectOf(page, sel('a'))).toMatchObject({ left: rect.left - 40, top: rect.top + 60 });
    } else {
      expect(rect).toMatchObject({ left: 0, top: 30, width: 640 });
      expect(await inlineBox('a')).toEqual(inline);
      expect(await rectOf(page, sel('a'))).toEqual(rect);
    }
  });

  it('never starts a drag from a press on a title-bar button', async () => {
    page = await env.openHarness();
    await openWindows(['a']);
    const inline = await inlineBox('a');
    for (const button of ['.wb-close', '.wb-min', '.wb-max']) {
      const c = await center(`${sel('a')} ${button}`);
      let dragging;
      // Released away from the button, so no click happens either.
      await dragBy(page, c.x, c.y, 200, 150, {
        beforeRelease: async () => {
          dragging = (await state()).dragging;
        },
      });
      expect(dragging).toBe(false);
      expect(await inlineBox('a')).toEqual(inline);
    }
    expect((await state()).ids).toEqual(['a']);
  });

  it('does not maximise on a double-click of a title-bar button', async () => {
    // On a narrow screen a maximised window keeps its place, so both presses land on the button.
    page = await env.openHarness({ width: 640, height: 800 });
    await openWindows(['a']);
    // Two presses on the maximise button toggle twice (two clicks); the double-click adds nothing.
    const c = await center(`${sel('a')} .wb-max`);
    await page.mouse.dblclick(c.x, c.y);
    expect(await page.$eval(sel('a'), (el) => el.classList.contains('max'))).toBe(false);
  });
});

describe('resize grip', () => {
  it('resizes with the pointer and stops at 320 x 220', async () => {
    page = await env.openHarness();
    await openWindows(['a'], { w: 600, h: 400 });
    let grip = await rectOf(page, `${sel('a')} .win-rs`);
    await dragBy(page, grip.left + 9, grip.top + 9, 50, 40);
    expect(await inlineBox('a')).toMatchObject({ width: '650px', height: '440px' });
    grip = await rectOf(page, `${sel('a')} .win-rs`);
    await dragBy(page, grip.left + 9, grip.top + 9, -600, -400);
    expect(await inlineBox('a')).toMatchObject({ width: '320px', height: '220px' });
    expect(await rectOf(page, sel('a'))).toMatchObject({ width: 320, height: 220 });
  });
});

describe('keyboard', () => {
  it('moves with Alt+Arrow, stops at top 28, and resizes with Alt+Shift+Arrow down to 320', async () => {
    page = await env.openHarness();
    await openWindows(['a'], { w: 400, h: 300 });
    await page.focus(`${sel('a')} .hb-button`);
    for (let i = 0; i < 3; i++) await page.keyboard.press('Alt+ArrowUp');
    expect(await inlineBox('a')).toMatchObject({ top: '28px' });
    for (let i = 0; i < 30; i++) await page.keyboard.press('Alt+ArrowLeft');
    // No bound sideways: 450 - 30 x 20.
    expect(await inlineBox('a')).toMatchObject({ left: '-150px' });
    await page.keyboard.press('Alt+ArrowDown');
    expect(await inlineBox('a')).toMatchObject({ top: '48px' });
    for (let i = 0; i < 5; i++) await page.keyboard.press('Alt+Shift+ArrowLeft');
    expect(await inlineBox('a')).toMatchObject({ width: '320px', height: '300px' });
    await page.keyboard.press('Alt+Shift+ArrowDown');
    expect(await inlineBox('a')).toMatchObject({ width: '320px', height: '320px' });
  });

  it('closes on Escape from a button, but not from a text field', async () => {
    page = await env.openHarness();
    await openWindows(['a']);
    await page.click(`${sel('a')} .hb-input`);
    await page.keyboard.type('draft');
    await page.keyboard.press('Escape');
    expect((await state()).ids).toEqual(['a']);
    expect(await page.inputValue(`${sel('a')} .hb-input`)).toBe('draft');
    await page.click(`${sel('a')} .hb-button`);
    await page.keyboard.press('Escape');
    expect((await state()).ids).toEqual([]);
  });
});

describe('an app frame inside a window', () => {
  it('keeps its own presses and keys: no focus change, no close on Escape', async () => {
    page = await env.openHarness();
    await openWindows(['app', 'other'], {
      bodies: { app: '<iframe src="/frame.html" title="App frame"></iframe>' },
      w: 500,
      h: 400,
    });
    const frame = page.frameLocator('iframe');
    await frame.locator('#frame-button').waitFor();
    // Move "other" out of the way so the frame can be pressed, and keep it the active window.
    await page.evaluate(() => {
      const other = document.querySelector('section[aria-labelledby="wt-other"]');
      other.style.left = '900px';
      other.style.top = '400px';
    });
    expect((await state()).active).toBe('wt-other');
    await frame.locator('#frame-button').click();
    expect(await page.frame({ url: /frame\.html$/ }).evaluate(() => window.presses)).toBe(1);
    expect((await state()).active).toBe('wt-other');
    await frame.locator('#frame-input').click();
    await page.keyboard.press('Escape');
    await frame.locator('#frame-button').focus();
    await page.keyboard.press('Escape');
    expect((await state()).ids).toEqual(['app', 'other']);
    // A press on the window around the frame does reach the window manager.
    await page.click(`${sel('app')} .hb-button`);
    expect((await state()).active).toBe('wt-app');
  });
});

describe('look', () => {
  const buttonColours = (id) =>
    page.$$eval(`${sel(id)} .wb`, (bs) => bs.map((b) => getComputedStyle(b).backgroundColor));

  it('greys the title-bar buttons of inactive windows only', async () => {
    page = await env.openHarness();
    await openWindows(['a', 'b']);
    expect(await buttonColours('b')).toEqual(['rgb(255, 95, 87)', 'rgb(254, 188, 46)', 'rgb(40, 200, 64)']);
    expect(await buttonColours('a')).toEqual([
      'rgb(207, 201, 197)',
      'rgb(207, 201, 197)',
      'rgb(207, 201, 197)',
    ]);
  });

  it('hides a minimised window completely, also when maximised, and restores it with its classes', async () => {
    page = await env.openHarness();
    await openWindows(['a', 'b']);
    await page.click(`${sel('a')} .wb-max`);
    await page.click(`${sel('a')} .wb-min`);
    expect(await page.$eval(sel('a'), (el) => getComputedStyle(el).display)).toBe('none');
    await page.evaluate(() => window.vl.toggleWindow('a'));
    expect(await page.$eval(sel('a'), (el) => [el.className, getComputedStyle(el).display])).toEqual([
      'win max active',
      'flex',
    ]);
  });

  it.each([
    [640, 'none'],
    [641, 'block'],
  ])('at a viewport width of %d the resize grip has display %s', async (width, display) => {
    page = await env.openHarness({ width, height: 700 });
    await openWindows(['a']);
    expect(await page.$eval(`${sel('a')} .win-rs`, (el) => getComputedStyle(el).display)).toBe(display);
  });
});
