// Every view of the desktop in Chromium against the real devsuite, one after another as a person
// reaches them: each is written to build/screenshots/ and axe-core, with every rule, finds nothing.
import { beforeAll, describe, expect, test, vi } from 'vitest';
import { watchPage } from '../support/auth.js';
import { useBrowserSuite } from '../support/suite.js';
import { playwrightTour, startUrl, tourViewport, tourViewsFor, visitView } from '../support/look_tour.js';

// The viewers load large libraries (pdf.js, the Office readers) on first use; on a busy shared machine
// that alone can take most of a minute.
vi.setConfig({ testTimeout: 240000, hookTimeout: 120000 });

const env = useBrowserSuite({ devsuite: true, viewport: tourViewport });
let page;
let seen;
let tour;

// One page for the whole file, opened outside env.newPage, which would close it after the first view.
beforeAll(async () => {
  page = await env.browser.newPage();
  seen = watchPage(page);
  tour = playwrightTour(page);
  await page.goto(startUrl);
});

// The views build on each other, so they run in order within one page.
describe('the tour of the desktop in Chromium', () => {
  test.each(tourViewsFor('chromium'))('$what', async (view) => {
    await visitView(tour, view);
    expect(seen.errors).toEqual([]);
  });
});
