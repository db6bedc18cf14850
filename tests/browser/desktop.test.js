// The desktop screen after sign-in, in Chromium against devsuite: menu bar, icons, dock, the app
// catalogue with its fallbacks, app windows and the partner hand-off.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startUrl } from '../support/paths.js';
import { axeViolations } from '../support/axe.js';
import { demoAccount, passwordGrant, signInThroughForm } from '../support/auth.js';
import { chromiumUi, tabTo } from '../support/look.js';
import { cutTitle, dockTipReport, titleReport, wholeTip } from '../support/layout_checks.js';
import { useBrowserSuite } from '../support/suite.js';
import {
  LONG_NAME,
  catalogueSettled,
  chooseFromMenuBar,
  desktopReady,
  dockLabels,
  renameTopLevel,
  setSwitch,
  shapeDriveForIcons,
  signOutFromMenu,
} from './desktop_page.js';

const env = useBrowserSuite({ devsuite: true, browserEachTest: true, failOnPageErrors: true });
let page;

beforeEach(async () => {
  page = await env.newPage();
});

afterEach(() => {
  for (const name of ['catalogue', 'handoff']) setSwitch(env.devsuite, name, null);
});

async function signIn() {
  await page.goto(startUrl);
  await signInThroughForm(page, demoAccount);
  await desktopReady(page);
}

// The site's launcher lists Mail, which the built-in catalogue does not.
const siteCatalogueLoaded = () => page.locator('.dock-ul [data-app="mail"]').waitFor();
const builtInLoaded = () => page.locator('.dock-ul [data-app="store"]').waitFor();

describe('after sign-in', () => {
  it('shows the menu bar, the icons of the seeded drive and the dock with the site catalogue', async () => {
    await signIn();
    expect(await page.title()).toBe('Velmora Desktop');
    expect(await page.locator('.mb-app').textContent()).toBe('Finder');
    expect(await page.locator('.mb-user').textContent()).toBe('D');
    expect(await page.locator('.mb-clock').getAttribute('datetime')).toMatch(
      /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/,
    );
    await siteCatalogueLoaded();
    const labels = await dockLabels(page);
    expect(labels[0]).toBe('Finder');
    expect(labels.at(-1)).toBe('Trash');
    expect(labels).toEqual(expect.arrayContaining(['Docs', 'PDF Tools', 'Sign', 'Mail', 'Partner']));
    expect(labels).not.toContain('Dashboard');
    expect(labels).not.toContain('All apps');
    const icons = await page.locator('.icons .di span').allTextContents();
    expect(icons[0]).toBe('My Drive');
    expect(icons.length).toBeGreaterThan(2);
    await page.screenshot({ path: '/tmp/vl-desktop-chromium.png' });
  });

  it('signed out and in twice, every listener is there once', async () => {
    // Dock rebuilds caused by opening and closing one app window; a listener wired twice doubles them.
    const rebuildsForOneWindow = async () => {
      await catalogueSettled(page);
      await page.evaluate(() => {
        window.__dockRebuilds = 0;
        new MutationObserver((records) => {
          window.__dockRebuilds += records.filter((r) => r.removedNodes.length).length;
        }).observe(document.querySelector('.dock-ul'), { childList: true });
      });
      await page.locator('.dock-ul [data-app="doc-editor"]').click();
      await page.locator('#wins .win .appwin iframe[title="Docs"]').waitFor();
      await page.locator('#wins .win .wb-close').click();
      await page.locator('#wins .win').waitFor({ state: 'detached' });
      return page.evaluate(() => window.__dockRebuilds);
    };
    await signIn();
    const once = await rebuildsForOneWindow();
    expect(once).toBeGreaterThan(0);
    for (let i = 0; i < 2; i += 1) {
      await signOutFromMenu(page);
      await signInThroughForm(page, demoAccount);
      await desktopReady(page);
    }
    expect(await rebuildsForOneWindow()).toBe(once);
    // One click on a launcher link opens one window and closes the launcher.
    await page.locator('vl-apps .vla-btn').click();
    await page.locator('vl-apps a[data-app="mail"]').click();
    await page.locator('#wins .win iframe[title="Mail"]').waitFor();
    expect(await page.locator('#wins .win').count()).toBe(1);
    expect(await page.locator('vl-apps .vla-panel').isHidden()).toBe(true);
  });
});

describe('app windows and menus', () => {
  it('the dock toggles an app window; the Window menu lists it, minimised, and restores it', async () => {
    await signIn();
    await siteCatalogueLoaded();
    await chooseFromMenuBar(page, '[data-m="window"]', 'No open windows');
    const docs = page.locator('.dock-ul [data-app="doc-editor"]');
    await docs.click();
    const win = page.locator('#wins .win:has(iframe[title="Docs"])');
    await win.waitFor();
    expect(await page.locator('.mb-app').textContent()).toBe('Docs');
    await expect.poll(() => docs.getAttribute('aria-label')).toBe('Docs (open)');
    expect(await page.frameLocator('iframe[title="Docs"]').locator('h1').textContent()).toBe('Velmora Docs');
    await docs.click();
    await win.waitFor({ state: 'hidden' });
    expect(await page.locator('.mb-app').textContent()).toBe('Finder');
    await chooseFromMenuBar(page, '[data-m="window"]', 'Docs');
    await win.waitFor();
    expect(await win.getAttribute('class')).toContain('active');
    await docs.click();
    await win.waitFor({ state: 'hidden' });
    await docs.click();
    await win.waitFor();
  });

  it('About, the dashboard, account and plan windows; an open account window is focused, not reloaded', async () => {
    await signIn();
    await chooseFromMenuBar(page, '.mb-logo', 'About Velmora Desktop');
    await expect
      .poll(() => page.locator('#toast').textContent())
      .toBe('Velmora Desktop 0.1 · every Velmora app in one place');
    await chooseFromMenuBar(page, '.mb-logo', 'Velmora Dashboard');
    await page.locator('iframe[title="Dashboard"][src$="/app/#apps"]').waitFor();
    await chooseFromMenuBar(page, '.mb-user', 'Account');
    const account = page.frameLocator('iframe[title="Account"]');
    await account.locator('#account').waitFor();
    await page
      .frameLocator('iframe[title="Account"]')
      .locator('body')
      .evaluate((b) => (b.dataset.kept = '1'));
    await chooseFromMenuBar(page, '.mb-user', 'Plan & points');
    await page.locator('iframe[title="Plan & points"][src$="/app/#billing"]').waitFor();
    await chooseFromMenuBar(page, '.mb-user', 'Account');
    expect(await page.locator('.mb-app').textContent()).toBe('Account');
    expect(await account.locator('body').getAttribute('data-kept')).toBe('1');
    expect(await page.locator('#wins .win').count()).toBe(3);
    expect(await axeViolations(page)).toEqual([]);
  });

  it.each([
    ['Control', { modifiers: ['Control'] }],
    ['Shift', { modifiers: ['Shift'] }],
    ['middle', { button: 'middle' }],
  ])('a %s click on a launcher link is left to the link', async (_, options) => {
    await signIn();
    await siteCatalogueLoaded();
    await page.locator('vl-apps .vla-btn').click();
    const opened = env.context.waitForEvent('page');
    await page.locator('vl-apps a[data-app="doc-editor"]').click(options);
    const other = await opened;
    await other.waitForLoadState();
    expect(other.url()).toContain('/apps/?app=doc-editor');
    expect(await page.locator('#wins .win').count()).toBe(0);
  });
});

describe('catalogue fallbacks', () => {
  it('a failing script gives the built-in catalogue at once', async () => {
    setSwitch(env.devsuite, 'catalogue', 'fail');
    await signIn();
    await builtInLoaded();
    expect(await page.locator('.dock-ul [data-app="mail"]').count()).toBe(0);
    expect(await dockLabels(page)).toHaveLength(11);
  });

  it('a launcher that lists only "extra" gives the built-in catalogue', async () => {
    setSwitch(env.devsuite, 'catalogue', 'extra');
    await signIn();
    await builtInLoaded();
    await page.locator('vl-apps a[data-app="extra"]').waitFor({ state: 'attached' });
    expect(await page.locator('vl-apps a[data-app]').count()).toBe(1);
  });

  it('a script that never answers gives the built-in catalogue after 4 s', async () => {
    setSwitch(env.devsuite, 'catalogue', 'hang');
    await page.clock.install();
    await page.goto(startUrl);
    // Time stands still from here on and moves only when the test says so.
    await page.clock.pauseAt(new Date(Date.now() + 1000));
    await signInThroughForm(page, demoAccount);
    await page.locator('.dock-ul .dk').first().waitFor();
    await page.clock.runFor(100);
    await page.waitForFunction(() => document.getElementById('live')?.textContent === 'Desktop ready');
    await page.clock.runFor(3800);
    expect(await dockLabels(page)).toEqual(['Finder', 'Trash']);
    await page.clock.runFor(200);
    await builtInLoaded();
    setSwitch(env.devsuite, 'catalogue', null);
  });
});

describe('partner hand-off', () => {
  const partnerOrigin = 'http://127.0.0.3:8787';

  async function openPartner() {
    await signIn();
    await siteCatalogueLoaded();
    await page.locator('.dock-ul [data-app="partner"]').click();
    const frame = page.locator('iframe[title="Partner"]');
    await expect.poll(() => frame.getAttribute('src')).not.toBeNull();
    return frame.getAttribute('src');
  }

  it.each([
    ['answering 500', 'fail'],
    ['answering without tokenHash', 'empty'],
  ])('%s opens the partner app at its own address', async (_, mode) => {
    setSwitch(env.devsuite, 'handoff', mode);
    expect(await openPartner()).toBe(`${partnerOrigin}/`);
    await page.frameLocator('iframe[title="Partner"]').locator('#partner-state').waitFor();
  });

  it('a token hash reaches the partner page in the fragment only', async () => {
    const requests = [];
    page.on('request', (request) => requests.push(`${request.method()} ${request.url()}`));
    let tokenHash = null;
    page.on('response', async (response) => {
      if (response.url().endsWith('/api/account/handoff')) tokenHash = (await response.json()).tokenHash;
    });
    const src = await openPartner();
    expect(typeof tokenHash).toBe('string');
    expect(src).toBe(`${partnerOrigin}/auth-velmora.html#vl_handoff=${encodeURIComponent(tokenHash)}`);
    const state = page.frameLocator('iframe[title="Partner"]').locator('#handoff-state');
    await expect.poll(() => state.textContent()).toBe('Hand-off received: signed in with Velmora.');
    const partnerRequests = requests.filter((r) => r.includes(partnerOrigin));
    expect(partnerRequests).toContain(`GET ${partnerOrigin}/auth-velmora.html`);
    for (const line of requests) expect(line.includes(tokenHash), line).toBe(false);
    expect(env.devsuite.output().includes(tokenHash)).toBe(false);
    // The code was used once; it no longer signs anybody in.
    const again = await fetch(`${partnerOrigin}/api/handoff/redeem`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ tokenHash }),
    });
    expect(again.status).toBe(401);
  });
});

describe('names a person can read', () => {
  const tipOf = (selector) => page.waitForFunction(dockTipReport, selector).then((h) => h.jsonValue());

  it('the dock shows each name whole above its item, on hover and on keyboard focus, and still scrolls when it does not fit', async () => {
    await signIn();
    await siteCatalogueLoaded();
    const items = [
      ['[data-id="finder"]', 'Finder'],
      ['[data-app="drive"]', 'Drive'],
      ['[data-app="doc-editor"]', 'Docs'],
      ['[data-id="trash"]', 'Trash'],
    ];
    for (const [selector, name] of items) {
      await page.locator(`.dock-ul ${selector}`).hover();
      expect(await tipOf(`.dock-ul ${selector}`), name).toEqual(wholeTip(name));
    }
    // An app's picture holds its initial: with the tip shown, the label a person sees is still the name.
    await page.locator('.dock-ul [data-app="doc-editor"]').hover();
    expect(await tipOf('.dock-ul [data-app="doc-editor"]')).toEqual(wholeTip('Docs'));
    expect(await axeViolations(page)).toEqual([]);
    // Above the glass the dock lets the pointer through to what lies beneath.
    const above = await page.locator('.dock').evaluate((dock) => {
      const r = dock.getBoundingClientRect();
      return document.elementFromPoint(r.left + 4, r.top - 20)?.closest('.dock') === null;
    });
    expect(above).toBe(true);
    await page.mouse.move(5, 400);
    await page.locator('.menubar .mb-logo').focus();
    await tabTo(chromiumUi(page), '.dock-ul [data-app="drive"]');
    expect(await tipOf('.dock-ul [data-app="drive"]')).toEqual(wholeTip('Drive'));
    // Too narrow for every item, the dock scrolls sideways, and an item scrolled into view shows its
    // name whole too.
    await page.setViewportSize({ width: 700, height: 900 });
    const list = page.locator('.dock-ul');
    const scroll = () =>
      list.evaluate((ul) => ({ left: ul.scrollLeft, over: ul.scrollWidth > ul.clientWidth }));
    expect(await scroll()).toEqual({ left: 0, over: true });
    await page.locator('.dock-ul [data-app="drive"]').hover();
    await page.mouse.wheel(400, 0);
    await expect.poll(async () => (await scroll()).left).toBeGreaterThan(0);
    await page.locator('.dock-ul [data-id="trash"]').hover();
    expect(await tipOf('.dock-ul [data-id="trash"]')).toEqual(wholeTip('Trash'));
  });

  it('a long file name keeps its start and ends with an ellipsis in the menu bar, the title bar, the Window menu and a notice', async () => {
    await renameTopLevel(
      new URL(startUrl).origin,
      (await passwordGrant()).access_token,
      'Notes.txt',
      LONG_NAME,
    );
    await signIn();
    const menus = () => page.locator('.mb-menus').boundingBox();
    const menusBefore = await menus();
    await page.locator('.dock-ul [data-id="finder"]').click();
    await page.locator('section[aria-labelledby="wt-finder"] .f-vl').click();
    await page.locator(`section[aria-labelledby="wt-finder"] .f-it[title="${LONG_NAME}"]`).dblclick();
    const title = `${LONG_NAME} — Text Viewer`;
    await page.getByRole('dialog', { name: title, exact: true }).locator('.vw-txt').waitFor();
    // The menu bar keeps one line, and File, Go and Window stay on it, right after the cut name.
    expect(await page.evaluate(titleReport, ['.menubar .mb-app'])).toEqual(cutTitle(title));
    const menusAfter = await menus();
    const name = await page.locator('.menubar .mb-app').boundingBox();
    expect(menusAfter).toMatchObject({
      y: menusBefore.y,
      width: menusBefore.width,
      height: menusBefore.height,
    });
    expect(menusAfter.x).toBeCloseTo(name.x + name.width + 4, 0);
    expect(name.width).toBeLessThanOrEqual(360);
    expect(await page.evaluate(titleReport, ['.win.active .win-title > span:last-child'])).toEqual(
      cutTitle(title),
    );
    await page.locator('.mb-menus [data-m="window"]').click();
    const entry = page.getByRole('menuitem', { name: title, exact: true });
    const index = await entry.evaluate((b) => [...b.parentElement.children].indexOf(b));
    expect(await page.evaluate(titleReport, ['.ctx > *', index])).toEqual(cutTitle(title));
    await page.keyboard.press('Escape');
    await page.locator('.win.active .wb-close').click();
    await page.locator(`section[aria-labelledby="wt-finder"] .f-it[title="${LONG_NAME}"]`).click();
    await page.keyboard.press('Delete');
    await page.locator('#toast.show button').waitFor();
    const notice = `Moved “${LONG_NAME}” to Trash`;
    expect(await page.evaluate(titleReport, ['#toast > span'])).toEqual(cutTitle(notice));
    // The Undo button stays whole beside the cut text.
    const undo = await page
      .locator('#toast button')
      .evaluate((b) => b.scrollWidth <= b.clientWidth && b.checkVisibility());
    expect(undo).toBe(true);
    await page.locator('#toast.show button').click();
    await page.locator('#toast.show', { hasText: 'Restored' }).waitFor();
  });

  it('the Window menu tells two Finder windows at the same place apart', async () => {
    await signIn();
    await page.locator('.dock-ul [data-id="finder"]').click();
    await page
      .locator('section[aria-labelledby="wt-finder"] .f-items:not([aria-busy]) .f-it')
      .first()
      .waitFor();
    await chooseFromMenuBar(page, '[data-m="file"]', 'New Finder window');
    await page
      .locator('section[aria-labelledby="wt-finder-1"] .f-items:not([aria-busy]) .f-it')
      .first()
      .waitFor();
    await page.locator('.mb-menus [data-m="window"]').click();
    expect(await page.locator('.ctx button').allTextContents()).toEqual(['My Drive', 'My Drive (2)']);
    await page.locator('.ctx button', { hasText: 'My Drive (2)' }).click();
    expect(await page.locator('section.win.active').getAttribute('aria-labelledby')).toBe('wt-finder-1');
  });
});

describe('a small screen (400 x 800)', () => {
  it('the Velmora menu holds the Window menu, which brings a minimised window back', async () => {
    await page.setViewportSize({ width: 400, height: 800 });
    await signIn();
    expect(await page.locator('.mb-menus').isVisible()).toBe(false);
    await page.locator('.dock-ul [data-id="finder"]').click();
    const finder = page.locator('section[aria-labelledby="wt-finder"]');
    await finder.locator('.f-items:not([aria-busy]) .f-it').first().waitFor();
    await finder.locator('.wb-min').click();
    await finder.waitFor({ state: 'hidden' });
    await page.locator('.mb-logo').click();
    const windowItem = page.getByRole('menuitem', { name: 'Window', exact: true });
    expect(await windowItem.getAttribute('aria-haspopup')).toBe('menu');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    expect(await page.locator('.ctx[data-level="1"] button').allTextContents()).toEqual(['My Drive']);
    await page.keyboard.press('Enter');
    await finder.waitFor();
    expect(await finder.getAttribute('class')).toContain('active');
  });
});

describe('desktop icons', () => {
  it('stacks only for kinds present, in table order, and "Folder 10" before "Folder 9"', async () => {
    await shapeDriveForIcons(new URL(startUrl).origin, (await passwordGrant()).access_token);
    await signIn();
    await page.locator('.icons [data-folder]').first().waitFor();
    expect(await page.locator('.icons .di span').allTextContents()).toEqual([
      'My Drive',
      'Documents',
      'Pictures',
      'Folder 10',
      'Folder 9',
    ]);
    // One file is one file.
    expect(await page.locator('[data-stack="documents"]').getAttribute('aria-label')).toBe(
      'Documents, 1 file',
    );
    expect(await page.locator('[data-stack="pictures"]').getAttribute('aria-label')).toBe('Pictures, 1 file');
    await page.locator('[data-stack="pictures"]').click();
    expect(await page.locator('.di.sel').count()).toBe(1);
    await page.screenshot({ path: '/tmp/vl-desktop-icons.png' });
  });
});
