// The file viewers in the real host (WebKitGTK under Xvfb, driven through WebKitWebDriver) against the
// real devsuite: each viewer shows its seeded file, the limits hold, object URLs balance, axe finds
// nothing, downloads land in the Downloads folder of the test's own home without overwriting, and with
// the service gone every viewer but File Info says so.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startXvfb } from '../support/xvfb.js';
import { startDriver } from '../support/webdriver.js';
import { eventually, hostBinary, makeHostEnv } from '../support/host.js';
import { passwordGrant, recordFor } from '../support/auth.js';
import { profile, repoRoot, startUrl } from '../support/paths.js';
import { openInHost } from '../support/host_page.js';
import { clickAsUser } from './navigation_recorder.js';
import { makePdf } from '../browser/pdf_fixture.js';
import { longWorkbook, longWorkbookType } from '../browser/long_workbook.js';
import { inPageScript, startViewerSuite, viewerPageUrl } from '../browser/viewers_page.js';
import {
  expectWordStylesContained,
  seededViewerCases,
  unreachableCases,
  unreachableText,
} from '../browser/viewers_cases.js';
import { quotedFontName, styledDocx, styledDocxTexts } from '../browser/office_documents.js';

// pdf.js and its worker are large scripts: on a busy shared machine their first load alone can take
// most of a minute.
vi.setConfig({ testTimeout: 480000, hookTimeout: 240000 });

let suite;
let xvfb;
let host;
let driver;
let session;
let tokens;
const shots = process.env.VL_SCREENSHOTS;

// Runs one of the shared in-page helpers in the host's page.
async function inPage(helper, arg) {
  const result = await session.executeAsync(inPageScript, [helper, arg ?? null]);
  if (result.error) throw new Error(result.error);
  return result.value;
}

async function openViewerPage() {
  await openInHost(session, viewerPageUrl, {
    ready: 'return window.vlReady === true;',
    what: 'the viewer page',
  });
  await inPage('countObjectUrls');
}

async function signIn() {
  tokens = await passwordGrant();
  // Storage of the site's origin: written from the product page, which the host shows first.
  await session.navigateTo(startUrl);
  await session.execute(
    'localStorage.setItem("vl-dash-session", arguments[0]); localStorage.setItem("vl-desktop-last-active", arguments[1]);',
    [JSON.stringify(recordFor(tokens)), String(Date.now())],
  );
  await openViewerPage();
}

async function screenshot(name) {
  if (!shots) return;
  // Two animation frames first: otherwise WebKit often hands over a stale frame.
  await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()));');
  const response = await fetch(`${driver.base}/session/${session.id}/screenshot`);
  const { value } = await response.json();
  writeFileSync(path.join(shots, `host-${name}.png`), Buffer.from(value, 'base64'));
}

const axeSource = readFileSync(path.join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');

async function axeViolations(selector) {
  const loaded = await session.execute('return !!window.axe;');
  if (!loaded) await session.execute(`${axeSource}\n;return true;`);
  const result = await session.executeAsync(
    `const [sel, done] = arguments;
     window.axe.run({ include: [sel] }, { resultTypes: ['violations'] })
       .then((r) => done(r.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.html) }))),
             (e) => done([{ id: 'axe failed', nodes: [String(e)] }]));`,
    [selector],
  );
  return result;
}

const windowSelector = (id) => `section[aria-labelledby="wt-${id.replace(/[^A-Za-z0-9-]/g, '')}"]`;

async function openAndCheck(name, kind, node) {
  const shown = await inPage('openAndDescribe', [name, kind, node]);
  expect(await axeViolations(windowSelector(shown.id))).toEqual([]);
  await screenshot(shown.id.slice(0, 20));
  return shown;
}

beforeAll(async () => {
  suite = await startViewerSuite({ extraModules: { workbook: 'page/src/viewers/workbook.js' } });
  xvfb = await startXvfb({ width: 1400, height: 1000 });
  host = makeHostEnv(xvfb.display);
  driver = await startDriver({ env: host.env });
  session = await driver.newSession({ binary: hostBinary, args: ['--automation'] });
  await session.setTimeouts({ script: 400000 });
  await session.setWindowRect({ width: 1280, height: 860 });
  if (shots) mkdirSync(shots, { recursive: true });
  await signIn();
});

afterAll(async () => {
  await session?.delete();
  await driver?.stop();
  await xvfb?.stop();
  await host?.cleanup();
  await suite?.stop();
});

describe('each viewer shows its seeded file', () => {
  test.each(seededViewerCases)('$name in $expect.title', async ({ name, kind, expect: expected, check }) => {
    const shown = await openAndCheck(name, kind);
    expect(shown).toMatchObject(expected);
    check?.(shown);
  });

  test('the same picture opened twice gives one window', async () => {
    await inPage('closeViewers');
    await openAndCheck('Landscape.png', null);
    await openAndCheck('Landscape.png', null);
    const ids = await session.execute('return window.vl.windows.listWindows().map((w) => w.id);');
    expect(ids.filter((id) => id.startsWith('view-preview-'))).toHaveLength(1);
  });
});

describe("a Word document's own styles", () => {
  test('values that try to end their rules are dropped or kept as text: every line shows, a quoted font name applies', async () => {
    const node = await inPage('uploadFixture', {
      name: 'Styled.docx',
      type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      base64: Buffer.from(await styledDocx()).toString('base64'),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown.alert).toBeNull();
    expectWordStylesContained(
      await inPage('describeWordStyles', [shown.id, styledDocxTexts]),
      quotedFontName,
    );
  });
});

describe('large files made by the test', () => {
  test('a 350-page PDF shows 200 pages, the last labelled "Page 200 of 350"', async () => {
    const pdf = makePdf(350, { width: 800, height: 100 });
    const node = await inPage('uploadFixture', {
      name: 'Long.pdf',
      type: 'application/pdf',
      base64: pdf.toString('base64'),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown).toMatchObject({ pages: 200, firstPage: 'Page 1 of 350', lastPage: 'Page 200 of 350' });
  });

  test('a text of 3,000,000 characters shows its first 2,000,000', async () => {
    const node = await inPage('uploadFixture', {
      name: 'Big.txt',
      type: 'text/plain',
      text: '0123456789'.repeat(300000),
    });
    const shown = await openAndCheck(null, null, node);
    expect(shown).toMatchObject({ textLength: 2000000, textStart: '0123456789'.repeat(4) });
  });

  test('a workbook of 3,000 rows shows its first rows, then every row, laid out as the one table', async () => {
    const node = await inPage('uploadFixture', {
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
    const count = () => session.execute('return document.querySelectorAll(arguments[0]).length;', [rows]);
    await eventually(async () => (await count()) === 3000, { timeoutMs: 240000, what: 'every row' });
    const last = await session.execute(
      'const rows = document.querySelectorAll(arguments[0]); return rows[rows.length - 1].cells[0].textContent;',
      [rows],
    );
    expect(last).toBe('line 2999');

    // Drawn in tables of a few hundred rows, it is laid out exactly as the one table SheetJS writes:
    // wherever it is scrolled to, every cell in sight has the same text and the same box.
    const places = await inPage('sheetPlaces', shown.id);
    const views = async () => {
      const seen = [];
      for (const y of places) {
        await inPage('scrollSheet', [shown.id, y]);
        seen.push(await inPage('cellsInSight', shown.id));
      }
      return seen;
    };
    const drawn = await views();
    await inPage('showWholeSheet', [shown.id, longWorkbook(3000).ledgerHtml]);
    const reference = await views();
    expect(drawn.every((cells) => cells.length > 10)).toBe(true);
    drawn.forEach((cells, i) => expect(cells, `at ${places[i]} px`).toEqual(reference[i]));
  });
});

describe('leaks', () => {
  test('every object URL made for a viewer is revoked once its window is closed', async () => {
    await inPage('closeViewers');
    await openAndCheck('Landscape.png', null);
    await openAndCheck('Welcome.webm', null);
    await openAndCheck('Welcome.webm', null);
    const counts = await inPage('closeViewers');
    expect(counts.open).toBe(0);
    expect(counts.made).toBeGreaterThanOrEqual(3);
    expect(counts.made - counts.revoked).toBe(0);
  });
});

describe('download', () => {
  const downloads = () => path.join(host.dirs.home, 'Downloads');

  async function served(node) {
    const response = await fetch(`${profile.VL_API_BASE}/drive/v1/nodes/${node.id}/content`, {
      headers: { Authorization: `Bearer ${tokens.access_token}` },
    });
    return Buffer.from(await response.arrayBuffer());
  }

  // Waits until the file holds all of `bytes` (WebKit writes it under a temporary name first).
  async function landed(name, bytes) {
    const file = path.join(downloads(), name);
    return eventually(() => existsSync(file) && readFileSync(file).equals(bytes), {
      what: `${name} in the Downloads folder`,
    });
  }

  test('saves the file in ~/Downloads under its own name, then as "name (1).ext", never over it', async () => {
    const node = await inPage('nodeNamed', 'Old Photos.zip');
    await inPage('openViewerOf', [node, null]);
    const bytes = await served(node);
    const button = `${windowSelector(`view-zip-${node.id}`)} .vw-dl`;

    await clickAsUser(driver, session, button);
    await landed('Old Photos.zip', bytes);
    await eventually(
      async () =>
        (await session.execute('return document.getElementById("toast")?.textContent;')) ===
        'Downloading Old Photos.zip',
      { what: 'the toast' },
    );
    await screenshot('download');

    await clickAsUser(driver, session, button);
    await landed('Old Photos (1).zip', bytes);
    expect(readFileSync(path.join(downloads(), 'Old Photos.zip')).equals(bytes)).toBe(true);
  });
});

// Last: it stops the service.
describe('without the service', () => {
  test('every viewer but File Info says the drive cannot be reached', async () => {
    const known = [];
    for (const [name, kind] of unreachableCases) known.push([await inPage('nodeNamed', name), kind]);
    const info = await inPage('nodeNamed', 'backup.vlmr');
    await inPage('closeViewers');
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
