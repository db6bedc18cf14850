// The file viewers in real Chromium against the real devsuite and its seeded demo files: each viewer
// shows its file, windows are reused, the limits hold, downloads reach the disk byte for byte, object
// URLs balance, axe finds nothing, and with the service gone every viewer but File Info says so.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { mkdirSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchChromium } from '../support/chromium.js';
import { passwordGrant, storeSession } from '../support/auth.js';
import { axeViolations } from '../support/axe.js';
import { profile } from '../support/paths.js';
import { makePdf } from './pdf_fixture.js';
import { longWorkbook, longWorkbookType } from './long_workbook.js';
import { callInPage, startViewerSuite, viewerPageUrl } from './viewers_page.js';
import {
  expectWordStylesContained,
  seededViewerCases,
  unreachableCases,
  unreachableText,
} from './viewers_cases.js';
import { quotedFontName, styledDocx, styledDocxTexts } from './office_documents.js';

// pdf.js and its worker are large scripts: on a busy shared machine their first load alone can take
// most of a minute.
vi.setConfig({ testTimeout: 240000, hookTimeout: 240000 });

let suite;
let browser;
let page;
let tokens;
// Screenshots go to this folder when it is set, for a person to look at.
const shots = process.env.VL_SCREENSHOTS;

beforeAll(async () => {
  suite = await startViewerSuite();
  browser = await launchChromium({ viewport: { width: 1280, height: 860 } });
  page = await browser.newPage();
  tokens = await passwordGrant();
  await storeSession(page, tokens);
  await page.goto(viewerPageUrl);
  await page.waitForFunction(() => window.vlReady === true);
  await callInPage(page, 'countObjectUrls');
  if (shots) mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await suite?.stop();
});

const windowSelector = (id) => `section[aria-labelledby="wt-${id.replace(/[^A-Za-z0-9-]/g, '')}"]`;

async function openAndCheck(name, kind, node) {
  const shown = await callInPage(page, 'openAndDescribe', [name, kind, node]);
  expect(await axeViolations(page, windowSelector(shown.id))).toEqual([]);
  if (shots) await page.screenshot({ path: path.join(shots, `chromium-${shown.id.slice(0, 20)}.png`) });
  return shown;
}

describe('each viewer shows its seeded file', () => {
  test.each(seededViewerCases)('$name in $expect.title', async ({ name, kind, expect: expected, check }) => {
    const shown = await openAndCheck(name, kind);
    expect(shown).toMatchObject(expected);
    check?.(shown);
  });

  test('the same picture opened twice gives one window; File Info gives a second', async () => {
    await callInPage(page, 'closeViewers');
    await openAndCheck('Landscape.png', null);
    await openAndCheck('Landscape.png', null);
    await openAndCheck('Landscape.png', 'info');
    const ids = await page.evaluate(() => window.vl.windows.listWindows().map((w) => w.id));
    expect(ids.filter((id) => id.startsWith('view-preview-'))).toHaveLength(1);
    expect(ids.filter((id) => id.startsWith('view-info-'))).toHaveLength(1);
  });
});

describe("a Word document's own styles", () => {
  test('values that try to end their rules are dropped or kept as text: every line shows, a quoted font name applies', async () => {
    const node = await callInPage(page, 'uploadFixture', {
      name: 'Styled.docx',
      type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      base64: Buffer.from(await styledDocx()).toString('base64'),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown.alert).toBeNull();
    expectWordStylesContained(
      await callInPage(page, 'describeWordStyles', [shown.id, styledDocxTexts]),
      quotedFontName,
    );
  });
});

describe('large files made by the test', () => {
  test('a 350-page PDF shows 200 pages, the last labelled "Page 200 of 350"', async () => {
    const pdf = makePdf(350, { width: 800, height: 100 });
    const node = await callInPage(page, 'uploadFixture', {
      name: 'Long.pdf',
      type: 'application/pdf',
      base64: pdf.toString('base64'),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown).toMatchObject({ pages: 200, firstPage: 'Page 1 of 350', lastPage: 'Page 200 of 350' });
  });

  test('a text of 3,000,000 characters shows its first 2,000,000', async () => {
    const node = await page.evaluate(() =>
      window.vl.upload.uploadFile(
        new File(['0123456789'.repeat(300000)], 'Big.txt', { type: 'text/plain' }),
        null,
      ),
    );
    const shown = await openAndCheck(null, null, node);
    expect(shown).toMatchObject({ textLength: 2000000, textStart: '0123456789'.repeat(4) });
  });

  test('a workbook of 3,000 rows shows its first rows, then every row', async () => {
    const node = await callInPage(page, 'uploadFixture', {
      name: 'Ledger.xlsx',
      type: longWorkbookType,
      base64: Buffer.from(longWorkbook(3000).bytes).toString('base64'),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown).toMatchObject({
      title: 'Ledger.xlsx — Document Viewer',
      alert: null,
      sheets: ['Ledger', 'Notes'],
    });
    expect(shown.sheetCells).toBeGreaterThan(0);
    const rows = `${windowSelector(shown.id)} .vw-sheet tr`;
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 3000, rows, {
      timeout: 240000,
    });
    expect(await page.$$eval(rows, (all) => all.at(-1).cells[0].textContent)).toBe('line 2999');
  });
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
  test('every viewer but File Info says the drive cannot be reached', async () => {
    const known = [];
    for (const [name, kind] of unreachableCases)
      known.push([await callInPage(page, 'nodeNamed', name), kind]);
    const info = await callInPage(page, 'nodeNamed', 'backup.vlmr');
    await callInPage(page, 'closeViewers');
    await suite.stopDevsuite();
    for (const [node, kind] of known) {
      const shown = await openAndCheck(null, kind, node);
      expect(shown.alert, kind).toBe(unreachableText(node.name));
    }
    const card = await openAndCheck(null, 'info', info);
    expect(card.alert).toBeNull();
    expect(card.info[0]).toMatch(/^application\/octet-stream · \d+ B$/);
  });
});
