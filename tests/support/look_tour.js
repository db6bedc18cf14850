// A tour of every view of the desktop, the same steps in Chromium (a Playwright page) and in the real
// host (a WebDriver session): the sign-in screen, the desktop with windows, the Finder in both views
// with the preview pane, each viewer with a seeded file, a menu and the rename prompt. Each view is
// written to build/screenshots/<engine>-<view>.png for a person to look at, and axe-core runs on it
// with every rule, colour contrast included.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { expect } from 'vitest';
import { axeViolations } from './axe.js';
import { demoAccount, passwordGrant, siteOrigin } from './auth.js';
import { cutTitle, dockTipReport, titleReport } from './layout_checks.js';
import { LONG_NAME, renameTopLevel } from '../browser/desktop_page.js';
import { hostScreenshot, pressKey, waitInPage } from './host_page.js';
import { repoRoot, startUrl } from './paths.js';

export const screenshotDir = path.join(repoRoot, 'build/screenshots');

// The window size of both engines, so that their pictures can be put side by side.
export const tourViewport = { width: 1280, height: 800 };

const FINDER = 'section.win[aria-labelledby="wt-finder"]';
const ITEMS = `${FINDER} .f-items`;
const item = (name) => `${ITEMS} .f-it[title="${name}"]`;

// Marks the first element matching `selector` whose text is `label`, for a click on it by selector.
const markLabelled = ([selector, label]) => {
  const found = [...document.querySelectorAll(selector)].find(
    (el) => el.textContent.trim() === label || el.firstChild?.textContent.trim() === label,
  );
  for (const el of document.querySelectorAll('[data-tour-target]')) el.removeAttribute('data-tour-target');
  found?.setAttribute('data-tour-target', '');
  return !!found;
};

async function clickLabelled(t, selector, label) {
  await t.until(markLabelled, [selector, label], `${label} in ${selector}`);
  await t.click('[data-tour-target]');
}

// ---- The two engines behind one set of calls -------------------------------------------------------
// `read(fn, arg)` runs `fn` in the page and returns its value; `until(fn, arg, what)` waits until it is
// truthy. Clicks and typing go through the engine's own input, as a person's would.

export function playwrightTour(page) {
  const tour = {
    engine: 'chromium',
    target: page,
    open: (url) => page.goto(url),
    click: (selector) => page.locator(selector).click(),
    hover: (selector) => page.locator(selector).hover(),
    viewport: (size) => page.setViewportSize(size),
    fill: (selector, text) => page.locator(selector).fill(text),
    press: (key) => page.keyboard.press(key),
    read: (fn, arg = null) => page.evaluate(fn, arg),
    async until(fn, arg = null) {
      return (await page.waitForFunction(fn, arg, { timeout: 60000 })).jsonValue();
    },
    screenshot: (file) => page.screenshot({ path: file }),
  };
  tour.clickLabelled = (selector, label) => clickLabelled(tour, selector, label);
  return tour;
}

// `d` is the desktop driver of tests/host/desktop_host.js over the same session.
export function webdriverTour(session, d) {
  const script = (fn) => `return (${fn})(arguments[0]);`;
  const tour = {
    engine: 'host',
    target: session,
    open: (url) => session.navigateTo(url),
    click: (selector) => d.click(selector),
    async hover(selector) {
      const at = await tour.until(centreOf, selector, selector);
      await d.pointerTo(at.x, at.y);
    },
    fill: (selector, text) => d.type(selector, text),
    press: (key) => pressKey(session, key),
    read: (fn, arg = null) => session.execute(script(fn), [arg]),
    until: (fn, arg = null, what = String(fn)) =>
      waitInPage(session, script(fn), { args: [arg], what, timeoutMs: 120000 }),
    screenshot: (file) => hostScreenshot(session, file),
  };
  tour.clickLabelled = (selector, label) => clickLabelled(tour, selector, label);
  return tour;
}

// ---- Conditions run in the page ----------------------------------------------------------------------

const exists = (selector) => document.querySelector(selector) !== null;
const drawn = (selector) => !!document.querySelector(selector)?.checkVisibility();
const centreOf = (selector) => {
  const rect = document.querySelector(selector)?.getBoundingClientRect();
  return rect
    ? { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) }
    : null;
};
const gone = (selector) => document.querySelector(selector) === null;
const desktopReady = () =>
  document.getElementById('live')?.textContent === 'Desktop ready' && !!document.querySelector('.icons li');

// The Finder's listing has settled with `name` among its items (any item when null), under `heading`.
const listingShows = ([items, heading, name]) => {
  const area = document.querySelector(items);
  if (!area || area.hasAttribute('aria-busy')) return false;
  const title = area.closest('.finder')?.querySelector('.f-name')?.textContent;
  if (heading !== null && title !== heading) return false;
  const names = [...area.querySelectorAll('.f-it')].map((el) => el.getAttribute('title'));
  return name === null ? names.length > 0 : names.includes(name);
};

// Whether the selected item's name is drawn: an engine may skip the contents of an item it wrongly
// takes for out of sight (content-visibility), which leaves only its background.
const selectedItemDrawn = (items) => {
  const name = document.querySelector(`${items} .f-it[aria-selected="true"] .f-nm`);
  return name ? name.checkVisibility({ contentVisibilityAuto: true }) : 'no selected item';
};

async function expectSelectedItemDrawn(t) {
  expect(await t.read(selectedItemDrawn, ITEMS), 'the selected item drawn').toBe(true);
}

// The viewer window titled `title` has drawn its file: `shown` (a selector inside its content area)
// is there, nothing still says "Loading…", pictures are decoded and media know their length. A failure
// text ends the wait at once so that the test reports it.
const viewerShown = ([title, shown]) => {
  const win = [...document.querySelectorAll('#wins section.win')].find(
    (w) => w.querySelector('.win-title')?.textContent === title,
  );
  const area = win?.querySelector('.vw-c');
  if (!area) return false;
  const alert = area.querySelector('[role="alert"]');
  if (alert) return `alert: ${alert.textContent}`;
  if (area.querySelector('.f-empty')?.textContent === 'Loading…') return false;
  const target = area.querySelector(shown);
  if (!target) return false;
  if (target.tagName === 'IMG') return target.complete && target.naturalWidth > 0;
  // A video shows its first picture once it has the data of the current frame.
  if (target.tagName === 'VIDEO') return target.readyState >= 2;
  if (target.tagName === 'AUDIO') return target.readyState >= 1;
  if (target.tagName === 'IFRAME') return !!target.contentDocument?.querySelector('.docx-wrapper');
  // Pages are drawn one after another, each appended once the one before is drawn: the last page's
  // canvas means the first page is complete.
  if (target.tagName === 'CANVAS') {
    const label = [...area.querySelectorAll(shown)].at(-1).getAttribute('aria-label') ?? '';
    const [, page, pages] = label.match(/^Page (\d+) of (\d+)$/) ?? [];
    return page !== undefined && page === pages;
  }
  return true;
};

// ---- Steps ----------------------------------------------------------------------------------------

async function signIn(t) {
  await t.fill('#le', demoAccount.email);
  await t.fill('#lp', demoAccount.password);
  await t.click('.lform button[type="submit"]');
  await t.until(desktopReady, null, 'the desktop');
}

// Finds `name` through the Finder's search field.
async function search(t, name) {
  await t.fill(`${FINDER} .f-q`, name);
  await t.until(listingShows, [ITEMS, `Search: ${name}`, name], `${name} among the search results`);
}

// Finds `name`, selects it and opens it with Enter.
async function openBySearch(t, name) {
  await search(t, name);
  await t.click(item(name));
  await t.press('Enter');
}

async function closeWindowTitled(t, title) {
  await t.click(`#wins section.win button.wb-close[aria-label="Close ${title}"]`);
  await t.until(
    (wanted) => ![...document.querySelectorAll('#wins .win-title')].some((el) => el.textContent === wanted),
    title,
    `${title} closed`,
  );
}

const DOCK_DOCS = '.dock-ul [data-app="doc-editor"]';
const LONG_VIEWER = `${LONG_NAME} — Text Viewer`;

// The main Finder window's size, set inline as a resize leaves it.
const sizeFinder = ([selector, size]) => {
  const win = document.querySelector(selector);
  const before = { width: win.style.width, height: win.style.height };
  Object.assign(win.style, size);
  return before;
};
let finderSize = null;

// name, viewer title and what must be drawn in its content area.
export const viewerFiles = [
  ['image', 'Landscape.png', 'Preview', 'img.vw-img'],
  ['video', 'Welcome.webm', 'Media Player', 'video.vw-media'],
  ['audio', 'Chime.wav', 'Media Player', 'audio.vw-media'],
  ['pdf', 'Getting Started.pdf', 'PDF Viewer', 'canvas.vw-page'],
  ['word', 'Quarterly Plan.docx', 'Document Viewer', 'iframe.vw-frame'],
  ['spreadsheet', 'Budget 2026.xlsx', 'Document Viewer', '.vw-sheet td'],
  ['slides', 'Roadmap.pptx', 'Document Viewer', '.slide'],
  ['text', 'Notes.txt', 'Text Viewer', 'pre.vw-txt'],
  ['zip', 'Old Photos.zip', 'Archive Viewer', 'table.vw-tbl tbody tr'],
  ['info', 'backup.vlmr', 'File Info', '.launch'],
];

// The views in order; each `show` starts where the one before left the page, `check` looks at what
// the picture shows and `leave` tidies up after the picture and the checks.
export const tourViews = [
  {
    name: 'signin',
    what: 'the sign-in screen',
    async show(t) {
      await t.until(exists, '#le', 'the sign-in form');
    },
  },
  {
    name: 'desktop',
    what: 'the desktop with an app window and a Finder window',
    async show(t) {
      await signIn(t);
      await t.until(exists, '.dock-ul [data-app="doc-editor"]', 'Docs in the dock');
      await t.click('.dock-ul [data-app="doc-editor"]');
      await t.until(
        (frame) => !!document.querySelector(frame)?.contentDocument?.querySelector('h1'),
        '#wins .win iframe[title="Docs"]',
        'the Docs app in its window',
      );
      await t.click('.dock-ul [data-id="finder"]');
      await t.until(listingShows, [ITEMS, 'My Drive', null], 'the Finder listing');
    },
  },
  {
    name: 'dock-tip',
    what: "a dock item's name tip",
    async show(t) {
      await t.hover(DOCK_DOCS);
      // Every item has come to rest: the one under the pointer lifted, the others down again.
      await t.until(
        () => !document.querySelector('.dock').getAnimations({ subtree: true }).length,
        null,
        'the dock at rest',
      );
    },
    async check(t) {
      const tip = await t.until(dockTipReport, DOCK_DOCS, 'the Docs tip');
      expect(tip).toEqual({
        name: 'Docs',
        shown: true,
        lifted: true,
        tipWhole: true,
        itemWhole: true,
        tipAbove: true,
      });
    },
  },
  {
    name: 'finder-grid',
    what: 'the Finder in the icon view with the preview pane showing a folder',
    async show(t) {
      await closeWindowTitled(t, 'Docs');
      await t.click(`${FINDER} .f-vg`);
      await t.until(exists, `${ITEMS}.v-grid`, 'the icon view');
      await t.click(`${FINDER} .f-prev`);
      await t.click(item('Photos'));
      await t.until(exists, `${FINDER} .f-pv:not([hidden]) .pv-open`, 'the folder in the preview pane');
    },
  },
  {
    name: 'finder-list-preview',
    what: 'the Finder in the list view with the preview pane showing a picture',
    async show(t) {
      await t.click(`${FINDER} .f-vl`);
      await t.until(exists, `${ITEMS}.v-list`, 'the list view');
      await search(t, 'Landscape.png');
      await t.click(item('Landscape.png'));
      await t.until(
        (pane) => {
          const img = document.querySelector(`${pane} img`);
          return !!img && img.complete && img.naturalWidth > 0;
        },
        `${FINDER} .f-pv:not([hidden])`,
        'the picture in the preview pane',
      );
    },
  },
  {
    name: 'menu',
    what: "a Finder item's menu",
    async show(t) {
      await t.click(`${FINDER} [data-go="root"]`);
      await t.until(listingShows, [ITEMS, 'My Drive', 'Notes.txt'], 'My Drive');
      await t.click(item('Notes.txt'));
      await t.press('Shift+F10');
      await t.until(exists, '.ctx [role="menuitem"]', 'the item menu');
    },
    check: expectSelectedItemDrawn,
  },
  {
    name: 'prompt',
    what: 'the rename prompt',
    async show(t) {
      await t.clickLabelled('.ctx [role="menuitem"]', 'Rename…');
      await t.until(exists, 'dialog.dlg[open] #dlg-i', 'the rename prompt');
    },
    check: expectSelectedItemDrawn,
    async leave(t) {
      await t.press('Escape');
      await t.until(gone, 'dialog.dlg[open]', 'the prompt closed');
    },
  },
  {
    name: 'finder-320',
    what: 'the Finder at its smallest, 320 x 220',
    async show(t) {
      if (
        await t.read(
          (s) => document.querySelector(s).getAttribute('aria-pressed') === 'true',
          `${FINDER} .f-prev`,
        )
      ) {
        await t.click(`${FINDER} .f-prev`);
      }
      await t.click(`${FINDER} .f-vg`);
      finderSize = await t.read(sizeFinder, [
        'section.win[aria-labelledby="wt-finder"]',
        { width: '320px', height: '220px' },
      ]);
      await t.until(drawn, `${FINDER} .f-loc`, 'the Locations button of the narrow Finder');
    },
    async check(t) {
      const slid = await t.read(
        (s) => document.querySelector(s).scrollLeft,
        'section.win[aria-labelledby="wt-finder"]',
      );
      expect(slid).toBe(0);
    },
    async leave(t) {
      await t.read(sizeFinder, ['section.win[aria-labelledby="wt-finder"]', finderSize]);
    },
  },
  ...viewerFiles.map(([name, file, viewer, shown]) => ({
    name: `viewer-${name}`,
    what: `${file} in the ${viewer}`,
    async show(t) {
      await openBySearch(t, file);
      const outcome = await t.until(viewerShown, [`${file} — ${viewer}`, shown], `${file} shown`);
      expect(outcome, `${file} in the ${viewer}`).toBe(true);
    },
    leave: (t) => closeWindowTitled(t, `${file} — ${viewer}`),
  })),
  {
    name: 'viewer-long-name',
    what: 'a file of a long name in its viewer',
    async show(t) {
      const { access_token: token } = await passwordGrant();
      await renameTopLevel(siteOrigin, token, 'Notes.txt', LONG_NAME);
      const query = 'Minutes of the quarterly';
      await t.fill(`${FINDER} .f-q`, query);
      await t.until(listingShows, [ITEMS, `Search: ${query}`, LONG_NAME], 'the long name among the results');
      await t.click(item(LONG_NAME));
      await t.press('Enter');
      await t.until(viewerShown, [LONG_VIEWER, 'pre.vw-txt'], 'the long-named file shown');
    },
    async check(t) {
      expect(await t.read(titleReport, ['.menubar .mb-app'])).toEqual(cutTitle(LONG_VIEWER));
      expect(await t.read(titleReport, ['.win.active .win-title > span:last-child'])).toEqual(
        cutTitle(LONG_VIEWER),
      );
    },
    async leave(t) {
      await closeWindowTitled(t, LONG_VIEWER);
      const { access_token: token } = await passwordGrant();
      await renameTopLevel(siteOrigin, token, LONG_NAME, 'Notes.txt');
    },
  },
  {
    name: 'small-screen-locations',
    what: "a small screen with the Finder's Locations menu open",
    // The host's window cannot be made narrower than 900 px.
    engines: ['chromium'],
    async show(t) {
      await t.viewport({ width: 400, height: 800 });
      await t.until(
        (s) => document.querySelector(s)?.checkVisibility(),
        `${FINDER} .f-loc`,
        'the Locations button',
      );
      await t.click(`${FINDER} .f-loc`);
      await t.until(exists, '.ctx [role="menuitem"]', 'the Locations menu');
    },
    async leave(t) {
      await t.press('Escape');
      await t.viewport(tourViewport);
    },
  },
];

// The views an engine can show, in order.
export const tourViewsFor = (engine) =>
  tourViews.filter((view) => (view.engines ?? [engine]).includes(engine));

// Brings the page to `view`, writes its picture and expects axe-core to find nothing there.
export async function visitView(t, view) {
  mkdirSync(screenshotDir, { recursive: true });
  await view.show(t);
  await t.screenshot(path.join(screenshotDir, `${t.engine}-${view.name}.png`));
  await view.check?.(t);
  expect(await axeViolations(t.target), `axe-core on ${view.what}`).toEqual([]);
  await view.leave?.(t);
}

export { startUrl };
