// The file viewers in real Chromium against the real devsuite and its seeded demo files: each viewer
// shows its file, windows are reused, the limits hold, downloads reach the disk byte for byte, object
// URLs balance, axe finds nothing, and with the service gone every viewer but File Info says so.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { mkdirSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { passwordGrant, storeSession } from '../support/auth.js';
import { axeViolations } from '../support/axe.js';
import { profile } from '../support/paths.js';
import { useBrowserSuite } from '../support/suite.js';
import { callInPage, startViewerSuite, viewerPageUrl } from './viewers_page.js';
import { seededViewerCases, viewerBodies, viewerWindow as windowSelector } from '../support/viewer_cases.js';

// pdf.js and its worker are large scripts: on a busy shared machine their first load alone can take
// most of a minute.
vi.setConfig({ testTimeout: 240000, hookTimeout: 240000 });

const env = useBrowserSuite({ viewport: { width: 1280, height: 860 } });
let suite;
let page;
let tokens;
// Screenshots go to this folder when it is set, for a person to look at.
const shots = process.env.VL_SCREENSHOTS;

// One page for the whole file (env.newPage would close it after each test).
beforeAll(async () => {
  suite = await startViewerSuite();
  page = await env.browser.newPage();
  tokens = await passwordGrant();
  await storeSession(page, tokens);
  await page.goto(viewerPageUrl);
  await page.waitForFunction(() => window.vlReady === true);
  await callInPage(page, 'countObjectUrls');
  if (shots) mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await suite?.stop();
});

async function openAndCheck(name, kind, node) {
  const shown = await callInPage(page, 'openAndDescribe', [name, kind, node]);
  expect(await axeViolations(page, windowSelector(shown.id))).toEqual([]);
  if (shots) await page.screenshot({ path: path.join(shots, `chromium-${shown.id.slice(0, 20)}.png`) });
  return shown;
}

const bodies = viewerBodies({
  inPage: (helper, arg) => callInPage(page, helper, arg),
  openAndCheck,
  count: (selector) => page.$$eval(selector, (all) => all.length),
  lastRowText: (selector) => page.$$eval(selector, (all) => all.at(-1).cells[0].textContent),
  until: (check, what, timeoutMs) => expect.poll(check, { message: what, timeout: timeoutMs }).toBe(true),
  stopService: () => suite.stopDevsuite(),
});

describe('each viewer shows its seeded file', () => {
  test.each(seededViewerCases)('$name in $expect.title', (c) => bodies.seededFile(c));

  test('the same picture opened twice gives one window; File Info gives a second', () =>
    bodies.samePictureTwice());
});

describe("a Word document's own styles", () => {
  test('values that try to end their rules are dropped or kept as text: every line shows, a quoted font name applies', () =>
    bodies.wordStyles());
});

describe('large files made by the test', () => {
  test('a 350-page PDF shows 200 pages, the last labelled "Page 200 of 350"', () => bodies.longPdf());

  test('a text of 3,000,000 characters shows its first 2,000,000', () => bodies.bigText());

  test('a workbook of 3,000 rows shows its first rows, then every row', () => bodies.longWorkbook());
});

describe('leaks', () => {
  test('every object URL made for a viewer is revoked once its window is closed', async () => {
    const before = await page.evaluate(() => window.vlUrls.made);
    await openAndCheck('Landscape.png', null);
    await openAndCheck('Chime.wav', null);
    // Opening again reloads the window: the first URL must go at once.
    await openAndCheck('Chime.wav', null);
    const counts = await callInPage(page, 'closeViewers');
    expect(counts.made - before).toBeGreaterThanOrEqual(3);
    expect(counts).toMatchObject({ open: 0 });
    expect(counts.made - counts.revoked).toBe(0);
  });

  test('sign-out takes the windows away and revokes what they held', async () => {
    await openAndCheck('Desk.jpg', null);
    await openAndCheck('Welcome.webm', null);
    const counts = await page.evaluate(async () => {
      window.vl.windows.closeAllWindows();
      await window.vl.session.signOut();
      return { ...window.vlUrls };
    });
    expect(counts.made - counts.revoked).toBe(0);
    // Sign in again for the tests that follow.
    tokens = await passwordGrant();
    await storeSession(page, tokens);
    await page.goto(viewerPageUrl);
    await page.waitForFunction(() => window.vlReady === true);
    await callInPage(page, 'countObjectUrls');
  });
});

describe('download', () => {
  test('saves the file with its own name and bytes, and says so once the file is in', async () => {
    const node = await callInPage(page, 'nodeNamed', 'Old Photos.zip');
    await page.evaluate((n) => window.vl.viewers.openViewer(n), node);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator(`${windowSelector(`view-zip-${node.id}`)} .vw-dl`).click(),
    ]);
    expect(download.suggestedFilename()).toBe('Old Photos.zip');
    const saved = await readFile(await download.path());
    const served = await fetch(`${profile.VL_API_BASE}/drive/v1/nodes/${node.id}/content`, {
      headers: { Authorization: `Bearer ${tokens.access_token}` },
    });
    expect(Buffer.compare(saved, Buffer.from(await served.arrayBuffer()))).toBe(0);
    await expect.poll(() => page.locator('#toast').textContent()).toBe('Downloading Old Photos.zip');
  });
});

// Last: it stops the service.
describe('without the service', () => {
  test('every viewer but File Info says the drive cannot be reached', () => bodies.withoutTheService());
});
