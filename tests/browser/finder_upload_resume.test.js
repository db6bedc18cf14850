// Stopping and resuming uploads from the Finder in real Chromium against the real devsuite (the cases
// are tests/support/upload_cases.js, run in the host too). Chromium sends file slices from the page.
import { describe, it } from 'vitest';
import { modulePagePath, siteOrigin } from '../support/auth.js';
import { uploadCases } from '../support/upload_cases.js';
import { openFinder, routeFinderPage, useFinderSuite } from './finder_page.js';
import { recordToastsInPage } from './finder_drop.js';
import { pickFile } from './drive_page.js';

const suite = useFinderSuite({ env: {} });
const shots = process.env.VL_SHOTS_DIR;
let page;

// Runs an in-page function with its arguments.
const inPage = (fn, args) =>
  page.evaluate(
    ([source, list]) => new Function(`return (${source})(...arguments)`)(...list),
    [fn.toString(), args],
  );

const cases = uploadCases({
  devsuite: {
    get dataDir() {
      return suite.devsuite.dataDir;
    },
    restart: (o) => suite.devsuite.restart(o),
    halt: (o) => suite.devsuite.halt(o),
    resume: (o) => suite.devsuite.resume(o),
  },
  get target() {
    return page;
  },
  // Once the page has loaded its modules, the test stops routing them: while a route is set, every
  // request of the browser (chunk bodies included) passes through the test process.
  async openFinder() {
    await routeFinderPage(suite.browser);
    page = await suite.openPage();
    await suite.browser.context.unroute(`${siteOrigin}${modulePagePath}**`);
    await openFinder(page);
    await page.evaluate(recordToastsInPage);
  },
  run: (fn, ...args) => inPage(fn, args),
  until: (fn, ...args) =>
    page.waitForFunction(
      ([source, list]) => new Function(`return (${source})(...arguments)`)(...list),
      [fn.toString(), args],
      { timeout: 20000 },
    ),
  click: (selector) => page.locator(selector).click(),
  pick: (file) => pickFile(page, file),
  token: async () => suite.tokens.access_token,
  screenshot: shots ? (name) => page.screenshot({ path: `${shots}/chromium-${name}.png` }) : undefined,
});

describe('Cancel', () => {
  it('between two chunks stops the file, starts none after it and leaves no part of it', () =>
    cases.cancelBetweenChunks());
  it('during a commit lets that file be stored once and starts none after it', () =>
    cases.cancelDuringCommit());
  it('after the last file has gone changes nothing', () => cases.cancelAfterLastFile());
});

describe('Retry', () => {
  it('after devsuite was stopped mid-upload and started again goes on from the first chunk it lacks', () =>
    cases.retryAfterRestart());
  it("with devsuite stopped, a dropped file's failure stays the last notice and the heading ends", () =>
    cases.dropWithDevsuiteStopped());
});

describe('progress of a large file', () => {
  it('shows the share and the time left in the heading', () => cases.timeLeftOfLargeFile());
});
