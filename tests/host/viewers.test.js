// The file viewers in the real host (WebKitGTK under Xvfb, driven through WebKitWebDriver) against the
// real devsuite: each viewer shows its seeded file, the limits hold, object URLs balance, axe finds
// nothing, downloads land in the Downloads folder of the test's own home without overwriting, and with
// the service gone every viewer but File Info says so.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { eventually } from '../support/host.js';
import { passwordGrant, recordFor } from '../support/auth.js';
import { axeViolations } from '../support/axe.js';
import { profile, startUrl } from '../support/paths.js';
import { hostScreenshot, openInHost } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';
import { clickAsUser } from './navigation_recorder.js';
import { longWorkbook } from '../browser/long_workbook.js';
import { inPageScript, startViewerSuite, viewerPageUrl } from '../browser/viewers_page.js';
import { seededViewerCases, viewerBodies, viewerWindow as windowSelector } from '../support/viewer_cases.js';

// pdf.js and its worker are large scripts: on a busy shared machine their first load alone can take
// most of a minute.
vi.setConfig({ testTimeout: 480000, hookTimeout: 240000 });

let suite;
let tokens;
const shots = process.env.VL_SCREENSHOTS;

// devsuite, on its copy of the site with the viewer page, starts before the host does.
const env = useHostSuite({
  display: { width: 1400, height: 1000 },
  prepare: async () => {
    suite = await startViewerSuite({ extraModules: { workbook: 'page/src/viewers/workbook.js' } });
  },
  session: true,
});

// Runs one of the shared in-page helpers in the host's page.
async function inPage(helper, arg) {
  const result = await env.session.executeAsync(inPageScript, [helper, arg ?? null]);
  if (result.error) throw new Error(result.error);
  return result.value;
}

async function openViewerPage() {
  await openInHost(env.session, viewerPageUrl, {
    ready: 'return window.vlReady === true;',
    what: 'the viewer page',
  });
  await inPage('countObjectUrls');
}

async function signIn() {
  tokens = await passwordGrant();
  // Storage of the site's origin: written from the product page, which the host shows first.
  await env.session.navigateTo(startUrl);
  await env.session.execute(
    'localStorage.setItem("vl-dash-session", arguments[0]); localStorage.setItem("vl-desktop-last-active", arguments[1]);',
    [JSON.stringify(recordFor(tokens)), String(Date.now())],
  );
  await openViewerPage();
}

async function screenshot(name) {
  if (shots) await hostScreenshot(env.session, path.join(shots, `host-${name}.png`));
}

async function openAndCheck(name, kind, node) {
  const shown = await inPage('openAndDescribe', [name, kind, node]);
  expect(await axeViolations(env.session, windowSelector(shown.id))).toEqual([]);
  await screenshot(shown.id.slice(0, 20));
  return shown;
}

const bodies = viewerBodies({
  inPage,
  openAndCheck,
  count: (selector) =>
    env.session.execute('return document.querySelectorAll(arguments[0]).length;', [selector]),
  lastRowText: (selector) =>
    env.session.execute(
      'const rows = document.querySelectorAll(arguments[0]); return rows[rows.length - 1].cells[0].textContent;',
      [selector],
    ),
  until: (check, what, timeoutMs) => eventually(check, { what, timeoutMs }),
  stopService: () => suite.stopDevsuite(),
});

beforeAll(async () => {
  await env.session.setTimeouts({ script: 400000 });
  await env.session.setWindowRect({ width: 1280, height: 860 });
  if (shots) mkdirSync(shots, { recursive: true });
  await signIn();
});

afterAll(async () => {
  await suite?.stop();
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

  test('a workbook of 3,000 rows shows its first rows, then every row, laid out as the one table', async () => {
    const shown = await bodies.longWorkbook();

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
  const downloads = () => path.join(env.host.dirs.home, 'Downloads');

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

    await clickAsUser(env.driver, env.session, button);
    await landed('Old Photos.zip', bytes);
    await eventually(
      async () =>
        (await env.session.execute('return document.getElementById("toast")?.textContent;')) ===
        'Downloading Old Photos.zip',
      { what: 'the toast' },
    );
    await screenshot('download');

    await clickAsUser(env.driver, env.session, button);
    await landed('Old Photos (1).zip', bytes);
    expect(readFileSync(path.join(downloads(), 'Old Photos.zip')).equals(bytes)).toBe(true);
  });
});

// Last: it stops the service.
describe('without the service', () => {
  test('every viewer but File Info says the drive cannot be reached', () => bodies.withoutTheService());
});
