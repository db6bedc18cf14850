// Stopping and resuming uploads from the Finder in real Chromium against the real devsuite (the cases
// are tests/support/upload_cases.js, run in the host too). Chromium sends file slices from the page.
import { afterEach, beforeAll } from 'vitest';
import { passwordGrant } from '../support/auth.js';
import { useBrowserSuite } from '../support/suite.js';
import { describeUploadCases } from '../support/upload_cases.js';
import { finderModules, openFinder, openFinderPage } from './finder_page.js';
import { recordToastsInPage } from './finder_drop.js';
import { pickFile } from './drive_page.js';

// devsuite serves the Finder's module page itself: with no route set, nothing of the page's traffic
// (chunk bodies included) passes through the test process, and the chunk workers' script loads from
// the site as the product's does.
const env = useBrowserSuite({ devsuite: { modulePage: finderModules } });
const suite = { devsuite: null, browser: null, tokens: null };
beforeAll(async () => {
  Object.assign(suite, { devsuite: env.devsuite, browser: env.browser, tokens: await passwordGrant() });
});
afterEach(async () => {
  await page?.close();
  page = null;
});
const shots = process.env.VL_SHOTS_DIR;
let page;

// Runs an in-page function with its arguments.
const inPage = (fn, args) =>
  page.evaluate(
    ([source, list]) => new Function(`return (${source})(...arguments)`)(...list),
    [fn.toString(), args],
  );

describeUploadCases({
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
  async openFinder() {
    await page?.close();
    page = await openFinderPage(suite.browser, { tokens: suite.tokens });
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
