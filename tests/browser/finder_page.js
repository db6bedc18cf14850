// A signed-in page on the site's origin that runs the product's boot and opens Finder windows through
// the Finder module itself, against the real devsuite. Shared by the Finder browser tests and the Finder
// benchmark.
import { afterEach, beforeAll } from 'vitest';
import { openModulePage, passwordGrant, routeModulePage, storeSession } from '../support/auth.js';
import { useBrowserSuite } from '../support/suite.js';

export const finderModules = {
  session: 'page/src/session.js',
  auth: 'page/src/auth.js',
  boot: 'page/src/boot.js',
  drive: 'page/src/drive.js',
  upload: 'page/src/drive_upload.js',
  finder: 'page/src/finder.js',
  windows: 'page/src/windows.js',
  menus: 'page/src/menus.js',
  toast: 'page/src/toast.js',
  prompt: 'page/src/prompt.js',
};

export async function routeFinderPage(browser) {
  return routeModulePage(browser.context, { modules: finderModules, boot: true });
}

// A fresh signed-in page with the desktop shown and a windows layer to open Finder windows into.
// beforeGoto runs on the fresh page before it loads (to install Playwright's clock, for instance).
export async function openFinderPage(browser, { tokens, beforeGoto, viewport } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  await storeSession(page, tokens ?? (await passwordGrant()));
  if (beforeGoto) await beforeGoto(page);
  await openModulePage(page);
  await desktopShown(page);
  return page;
}

// Waits for the desktop (after a load or a reload) and gives it a windows layer if it has none.
export async function desktopShown(page) {
  await page.locator('main.desk#desk').waitFor();
  await page.evaluate(() => {
    if (!document.getElementById('wins')) {
      const wins = document.createElement('div');
      wins.id = 'wins';
      document.getElementById('desk').append(wins);
    }
  });
}

// The set-up of a Finder test file: devsuite (with startDevsuite's options), Chromium serving the Finder
// page, and one password grant. `openPage(options)` opens a signed-in Finder page (openFinderPage's
// options but the tokens) that is closed after the test.
export function useFinderSuite(devsuiteOptions) {
  const suite = { devsuite: null, browser: null, tokens: null, page: null };
  suite.openPage = async (options = {}) => {
    suite.page = await openFinderPage(suite.browser, { tokens: suite.tokens, ...options });
    return suite.page;
  };
  const env = useBrowserSuite({ devsuite: devsuiteOptions ?? true });
  beforeAll(async () => {
    Object.assign(suite, { devsuite: env.devsuite, browser: env.browser });
    await routeFinderPage(suite.browser);
    suite.tokens = await passwordGrant();
  });
  afterEach(async () => {
    await suite.page?.close();
    suite.page = null;
  });
  return suite;
}

// Opens a Finder window at `location` (the root by default) and waits for its first listing.
export async function openFinder(page, location = { t: 'folder', id: null }, newWindow = false) {
  await page.evaluate(([loc, fresh]) => window.vl.finder.openFinder(loc, fresh), [location, newWindow]);
  await settled(page);
}

// The Finder view of a window ("finder" by default).
export const viewSel = (id = 'finder') => `section[aria-labelledby="wt-${id}"] .finder`;

// Waits until the view's item area has finished loading.
export async function settled(page, id = 'finder') {
  await page.waitForFunction((sel) => {
    const items = document.querySelector(`${sel} .f-items`);
    return items && !items.hasAttribute('aria-busy');
  }, viewSel(id));
}

// The names of the shown items, in order.
export function itemNames(page, id = 'finder') {
  return page.$$eval(`${viewSel(id)} .f-it .f-nm`, (els) => els.map((e) => e.textContent));
}

export function heading(page, id = 'finder') {
  return page.locator(`${viewSel(id)} .f-name`).textContent();
}

export function item(page, name, id = 'finder') {
  return page
    .locator(`${viewSel(id)} .f-it`)
    .filter({ has: page.locator('.f-nm', { hasText: name }) })
    .first();
}

export async function selectedName(page, id = 'finder') {
  return page.evaluate((sel) => {
    const selected = document.querySelectorAll(`${sel} .f-it[aria-selected="true"]`);
    return selected.length === 1 ? selected[0].querySelector('.f-nm').textContent : selected.length || null;
  }, viewSel(id));
}

// Calls driveApi[op](...args) in the page and returns its value; fails the test on an error.
export async function drive(page, op, ...args) {
  const result = await page.evaluate(
    async ([name, callArgs]) => {
      try {
        return { value: await window.vl.drive.driveApi[name](...callArgs) };
      } catch (e) {
        return { error: e.message };
      }
    },
    [op, args],
  );
  if (result.error !== undefined) throw new Error(`${op} failed: ${result.error}`);
  return result.value;
}

// Makes a folder under `parentId` and returns its node.
export async function makeFolder(page, name, parentId = null) {
  await drive(page, 'mkdir', name, parentId);
  const { items } = await drive(page, 'list', parentId);
  return items.find((n) => n.name === name);
}

export function toastText(page) {
  return page.locator('#toast.show').textContent();
}

export function menuLabels(page) {
  return page.$$eval('.ctx[data-level="0"] > *', (els) =>
    els.map((e) => (e.tagName === 'HR' ? '-' : (e.firstChild?.textContent ?? ''))),
  );
}
