// Every view of the desktop in Chromium against the real devsuite, one after another as a person
// reaches them: each is written to build/screenshots/ and axe-core, with every rule, finds nothing.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { startDevsuite } from '../support/devsuite.js';
import { launchChromium } from '../support/chromium.js';
import { watchPage } from '../support/auth.js';
import { playwrightTour, startUrl, tourViewport, tourViewsFor, visitView } from '../support/look_tour.js';

// The viewers load large libraries (pdf.js, the Office readers) on first use; on a busy shared machine
// that alone can take most of a minute.
vi.setConfig({ testTimeout: 240000, hookTimeout: 120000 });

let suite;
let browser;
let page;
let seen;
let tour;

beforeAll(async () => {
  suite = await startDevsuite();
  browser = await launchChromium({ viewport: tourViewport });
  page = await browser.newPage();
  seen = watchPage(page);
  tour = playwrightTour(page);
  await page.goto(startUrl);
});

afterAll(async () => {
  await browser?.close();
  await suite?.stop();
});

// The views build on each other, so they run in order within one page.
describe('the tour of the desktop in Chromium', () => {
  test.each(tourViewsFor('chromium'))('$what', async (view) => {
    await visitView(tour, view);
    expect(seen.errors).toEqual([]);
  });
});
