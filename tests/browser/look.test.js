// The finished look in Chromium: the resolved styles of the shared table, state by state, from the
// desktop at rest through windows, selections, menus, the toast and the dock, reduced motion and the
// small-screen boundary at 640 and 641 px; and the fonts and the photograph the site serves.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { signInPage } from '../support/auth.js';
import { chromiumUi, expectRows, rowsOf } from '../support/look.js';
import { lookAssets } from '../support/look_assets.js';
import { lookTable, setups } from '../support/look_table.js';
import { useBrowserSuite } from '../support/suite.js';
import { desktopReady } from './desktop_page.js';

const env = useBrowserSuite({ devsuite: true });

describe('computed styles in Chromium', () => {
  let page;
  let ui;

  beforeAll(async () => {
    page = await env.browser.newPage();
    await signInPage(page);
    await desktopReady(page);
    ui = chromiumUi(page);
  });

  afterAll(async () => {
    await page?.close();
  });

  // The setups run in order, each from the state the one before it left.
  test.each(setups.map((setup) => [setup.name, setup]))('%s', async (name, setup) => {
    const rows = rowsOf(lookTable, name, 'chromium');
    expect(rows.length).toBeGreaterThan(0);
    await setup.run(ui);
    await expectRows(ui, rows);
  });
});

describe('fonts, photograph and sheets in Chromium', () => {
  test('both faces load over their weight ranges, the photograph is served, the blur has both forms', async () => {
    const page = await env.newPage();
    await signInPage(page);
    await desktopReady(page);
    expect(await lookAssets(chromiumUi(page))).toEqual(lookAssets.expected);
  });
});
