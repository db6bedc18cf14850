// The suite's services going away and coming back, in Chromium, on the real desktop page: devsuite is
// stopped in the middle of a listing, a rename, a trash with Undo pending, a viewer loading, a token
// refresh and the catalogue load, and started again on the same data. Each says that the service
// cannot be reached in the Part's words, loses nothing, and works again with the next action or
// Refresh, in the same page (no reload). A request "in the middle" is held by the test until devsuite
// has gone, then let go: it then meets no service, as a connection lost in flight does.
import { expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import { passwordGrant, refreshGrant, signInPage, storeSession } from '../support/auth.js';
import { profile, startUrl } from '../support/paths.js';
import { playwrightKeys } from '../support/keyboard_tour.js';
import { desktopReady, setSwitch } from './desktop_page.js';
import {
  UNREACHABLE,
  finderSelector,
  finderSettled,
  finderState,
  iconNames,
  refreshFinder,
  renameThroughMenu,
  toastState,
} from '../support/outage_steps.js';

// A spent refresh token is refused at once, as the auth service refuses a revoked one.
const env = useBrowserSuite({
  devsuite: { env: { VL_DEVSUITE_REFRESH_REUSE: '0' } },
  failOnPageErrors: true,
});

const api = new URL(profile.VL_API_BASE);

// Holds the requests `match` picks (given the URL and the method) until release(), which sends them
// on; once devsuite has gone, they meet no service.
async function holdRequests(page, match) {
  const held = [];
  const handler = (route) => {
    if (match(new URL(route.request().url()), route.request().method())) held.push(route);
    else route.fallback();
  };
  await page.route('**/*', handler);
  return {
    held,
    async release() {
      await page.unroute('**/*', handler);
      for (const route of held.splice(0)) await route.continue().catch(() => {});
    },
  };
}

const listing = (parent) => (url, method) =>
  method === 'GET' &&
  url.origin === api.origin &&
  url.pathname === `${api.pathname}/drive/v1/list` &&
  (parent ? url.searchParams.has('parent') : !url.searchParams.has('parent'));

// A signed-in desktop in a fresh page, marked so that a reload would show.
async function desktop() {
  const page = await env.newPage();
  await signInPage(page);
  await desktopReady(page);
  await page.evaluate(() => {
    window.__sameLoad = true;
  });
  return { page, driver: playwrightKeys(page) };
}

async function openFinder(page, driver) {
  await page.locator('.dock button[data-id="finder"]').click();
  await finderSettled(driver);
}

const state = (driver) => driver.read(finderState, finderSelector);

// Closes the window whose title id starts with `prefix`, from its close button.
async function closeWindow(page, prefix) {
  await page.locator(`section.win[aria-labelledby^="${prefix}"] .wb-close`).click();
  await page.locator(`section.win[aria-labelledby^="${prefix}"]`).waitFor({ state: 'detached' });
}

async function expectSameLoad(page) {
  expect(await page.evaluate(() => window.__sameLoad)).toBe(true);
}

// At once, cutting every connection it holds (a hung catalogue answer too), as a service going away.
async function serviceGone() {
  await env.devsuite.halt({ crash: true });
}

async function serviceBack() {
  await env.devsuite.resume();
}

it('a listing that loses the service says so; Refresh lists again, the quota included, once it is back', async () => {
  const { page, driver } = await desktop();
  await openFinder(page, driver);
  const icons = await driver.read(iconNames);
  const hold = await holdRequests(page, listing(true));
  await page.locator(`${finderSelector} .f-it`).filter({ hasText: 'Documents' }).dblclick();
  await expect.poll(() => hold.held.length).toBe(1);
  await serviceGone();
  try {
    await hold.release();
    await expect.poll(async () => (await state(driver))?.alert).toBe(UNREACHABLE);
    // A Finder window opened meanwhile has neither its listing nor its quota.
    await page.locator('.menubar [data-m="file"]').click();
    await page.locator('.ctx').getByRole('menuitem', { name: 'New Finder window' }).click();
    const second = 'section.win[aria-labelledby="wt-finder-1"]';
    await expect.poll(async () => (await driver.read(finderState, second))?.alert).toBe(UNREACHABLE);
    expect((await driver.read(finderState, second)).quota).toBe('');
    expect(await driver.read(iconNames)).toEqual(icons);
  } finally {
    await serviceBack();
  }
  await refreshFinder(driver);
  await expect.poll(async () => (await state(driver))?.names).toContain('Quarterly Plan.docx');
  expect((await state(driver)).heading).toBe('Documents');
  // The second window's Refresh brings its quota as well.
  await page.locator('section.win[aria-labelledby="wt-finder-1"] .f-items').click({ button: 'right' });
  await page.locator('.ctx').getByRole('menuitem', { name: 'Refresh' }).click();
  await expect
    .poll(async () => (await driver.read(finderState, 'section.win[aria-labelledby="wt-finder-1"]'))?.quota)
    .toMatch(/ of .* used$/);
  await expectSameLoad(page);
});

it('a rename that loses the service changes nothing, and the next rename goes through', async () => {
  const { page, driver } = await desktop();
  await openFinder(page, driver);
  const hold = await holdRequests(page, (url, method) => method === 'PATCH' && url.origin === api.origin);
  await renameThroughMenu(driver, 'Notes.txt', 'Notes for Monday.txt');
  await expect.poll(() => hold.held.length).toBe(1);
  await serviceGone();
  try {
    await hold.release();
    await expect
      .poll(() => driver.read(toastState))
      .toEqual({ text: `Rename failed: ${UNREACHABLE}`, bad: true, action: null });
  } finally {
    await serviceBack();
  }
  const tokens = await passwordGrant();
  const served = await fetch(`${profile.VL_API_BASE}/drive/v1/list`, {
    headers: { Authorization: `Bearer ${tokens.access_token}` },
  }).then((r) => r.json());
  expect(served.items.map((n) => n.name)).toContain('Notes.txt');
  expect(served.items.map((n) => n.name)).not.toContain('Notes for Monday.txt');
  await renameThroughMenu(driver, 'Notes.txt', 'Notes for Monday.txt');
  await expect.poll(() => driver.read(toastState)).toMatchObject({ text: 'Renamed to Notes for Monday.txt' });
  await expect.poll(async () => (await state(driver))?.names).toContain('Notes for Monday.txt');
  await renameThroughMenu(driver, 'Notes for Monday.txt', 'Notes.txt');
  await expect.poll(async () => (await state(driver))?.names).toContain('Notes.txt');
  await expectSameLoad(page);
});

it('a trash whose Undo is pending keeps its Undo through the outage, and it restores once the service is back', async () => {
  const { page, driver } = await desktop();
  await openFinder(page, driver);
  const icons = await driver.read(iconNames);
  // The listings that follow the trash (the Finder's and the desktop's) lose the service.
  const hold = await holdRequests(page, listing(false));
  await page
    .locator(`${finderSelector} .f-it`)
    .filter({ hasText: 'Old Photos.zip' })
    .click({ button: 'right' });
  await page.locator('.ctx').getByRole('menuitem', { name: 'Move to Trash' }).click();
  await expect.poll(() => hold.held.length).toBe(2);
  await serviceGone();
  try {
    await hold.release();
    await expect.poll(async () => (await state(driver))?.alert).toBe(UNREACHABLE);
    // The desktop keeps its icons, and its own failed listing does not take the Undo away.
    expect(await driver.read(iconNames)).toEqual(icons);
    expect(await driver.read(toastState)).toEqual({
      text: 'Moved “Old Photos.zip” to Trash',
      bad: false,
      action: 'Undo',
    });
    await page.locator('#toast.show button').click();
    await expect
      .poll(() => driver.read(toastState))
      .toEqual({ text: `Undo failed: ${UNREACHABLE}`, bad: true, action: 'Undo' });
  } finally {
    await serviceBack();
  }
  await page.locator('#toast.show button').click();
  await expect.poll(() => driver.read(toastState)).toMatchObject({ text: 'Restored', bad: false });
  await expect.poll(async () => (await state(driver))?.names).toContain('Old Photos.zip');
  expect((await state(driver)).alert).toBeNull();
  expect(await driver.read(iconNames)).toEqual(icons);
  await expectSameLoad(page);
});

it('a viewer whose content loses the service, before or in the middle of its body, says so, and opens on the next try', async () => {
  const { page, driver } = await desktop();
  await openFinder(page, driver);
  const viewer = 'section.win[aria-labelledby^="wt-view-pdf-"] .vw-c';
  const hold = await holdRequests(page, (url) => url.pathname.endsWith('/content'));
  await page.locator(`${finderSelector} .f-it`).filter({ hasText: 'Getting Started.pdf' }).dblclick();
  await expect.poll(() => hold.held.length).toBe(1);
  await serviceGone();
  try {
    await hold.release();
    await expect
      .poll(() => page.locator(`${viewer} [role="alert"]`).textContent())
      .toBe(`Couldn't open Getting Started.pdf: ${UNREACHABLE}`);
  } finally {
    await serviceBack();
  }
  await closeWindow(page, 'wt-view-pdf-');
  await page.locator(`${finderSelector} .f-it`).filter({ hasText: 'Getting Started.pdf' }).dblclick();
  await page.locator(`${viewer} canvas.vw-page`).first().waitFor();
  await closeWindow(page, 'wt-view-pdf-');

  // A body that stops before its end is the same loss, not the engine's own words.
  setSwitch(env.devsuite, 'content', 'cut');
  try {
    await page.locator(`${finderSelector} .f-it`).filter({ hasText: 'Notes.txt' }).dblclick();
    const text = 'section.win[aria-labelledby^="wt-view-text-"] .vw-c';
    await expect
      .poll(() => page.locator(`${text} [role="alert"]`).textContent())
      .toBe(`Couldn't open Notes.txt: ${UNREACHABLE}`);
  } finally {
    setSwitch(env.devsuite, 'content', null);
  }
  await closeWindow(page, 'wt-view-text-');
  await page.locator(`${finderSelector} .f-it`).filter({ hasText: 'Notes.txt' }).dblclick();
  await page.locator('section.win[aria-labelledby^="wt-view-text-"] pre.vw-txt').waitFor();
  await expectSameLoad(page);
});

// The page is loaded with a stored session whose token has expired, so the desktop's first request
// starts a refresh.
async function expiredDesktop(tokens) {
  const page = await env.newPage();
  await storeSession(page, tokens);
  await page.evaluate(() => {
    const stored = JSON.parse(localStorage.getItem('vl-dash-session'));
    stored.expires_at = Math.floor(Date.now() / 1000) - 5;
    localStorage.setItem('vl-dash-session', JSON.stringify(stored));
  });
  return page;
}

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('vl-dash-session')));

it('a token refresh that loses the service keeps the session; the next request refreshes and works', async () => {
  const tokens = await passwordGrant();
  const page = await expiredDesktop(tokens);
  const driver = playwrightKeys(page);
  const refreshing = (url, method) => method === 'POST' && url.search.includes('grant_type=refresh_token');
  const hold = await holdRequests(page, refreshing);
  await page.goto(startUrl);
  await page.locator('main.desk#desk').waitFor();
  await page.evaluate(() => {
    window.__sameLoad = true;
  });
  await expect.poll(() => hold.held.length).toBe(1);
  const before = await stored(page);
  await serviceGone();
  try {
    await hold.release();
    await expect.poll(() => driver.read(toastState)).toEqual({ text: UNREACHABLE, bad: true, action: null });
    // Still signed in, with the session as it was stored.
    expect(await page.locator('main.desk#desk').count()).toBe(1);
    expect(await stored(page)).toEqual(before);
    expect(await driver.read(iconNames)).toEqual(['My Drive']);
  } finally {
    await serviceBack();
  }
  await openFinder(page, driver);
  expect((await state(driver)).names).toContain('Notes.txt');
  const after = await stored(page);
  expect(after.refresh_token).not.toBe(before.refresh_token);
  expect(after.expires_at).toBeGreaterThan(Date.now() / 1000);
  // The desktop's icons, drawn from nothing while the service was away, come back with it.
  await expect.poll(() => driver.read(iconNames)).toContain('Documents');
  await expectSameLoad(page);
});

it('a refresh the auth service refuses signs out with the sign-in message alone', async () => {
  const tokens = await passwordGrant();
  // Spent elsewhere: the page's refresh is refused.
  expect((await refreshGrant(tokens.refresh_token)).status).toBe(200);
  const page = await expiredDesktop(tokens);
  await page.goto(startUrl);
  await expect
    .poll(() => page.locator('main.login .lerr').textContent())
    .toBe('Your session ended. Please sign in again.');
  expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
  // No notice with the service's own words over the sign-in screen.
  expect(await playwrightKeys(page).read(toastState)).toBeNull();
  expect(await page.locator('body').textContent()).not.toContain('Refresh Token');
});

it('a catalogue load that loses the service falls back to the built-in apps, which open once it is back', async () => {
  setSwitch(env.devsuite, 'catalogue', 'hang');
  let page;
  try {
    page = await env.newPage();
    await storeSession(page, await passwordGrant());
    // The hung script holds the page's load event back.
    await page.goto(startUrl, { waitUntil: 'domcontentloaded' });
    await page.locator('.icons .di[data-folder]').first().waitFor();
    expect(await page.locator('.dock-ul [data-app]').count()).toBe(0);
    await serviceGone();
  } finally {
    setSwitch(env.devsuite, 'catalogue', null);
  }
  try {
    await page.locator('.dock-ul [data-app="store"]').waitFor();
  } finally {
    await serviceBack();
  }
  await page.locator('.dock-ul [data-app="doc-editor"]').click();
  const frame = page.frameLocator('section.win[aria-labelledby="wt-app-doc-editor"] .appwin iframe');
  await frame.locator('body *').first().waitFor();
});
