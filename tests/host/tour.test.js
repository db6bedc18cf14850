// Every view of the desktop in the real host (WebKitGTK under Xvfb, driven through WebDriver) against
// the real devsuite, one after another as a person reaches them: each is written to
// build/screenshots/ and axe-core, with every rule, finds nothing.
import { beforeAll, describe, expect, test, vi } from 'vitest';
import { startUrl } from '../support/paths.js';
import { useHostSuite } from '../support/suite.js';
import { tourViewport, tourViewsFor, visitView, webdriverTour } from '../support/look_tour.js';
import { desktopDriver } from './desktop_host.js';

// The viewers load large libraries (pdf.js, the Office readers) on first use; on a busy shared machine
// that alone can take most of a minute.
vi.setConfig({ testTimeout: 300000, hookTimeout: 120000 });

const env = useHostSuite({ devsuite: true, session: true });
let tour;

// Runs after the suite's own set-up, which has started the host on the desktop page.
beforeAll(async () => {
  const { session, driver } = env;
  // axe-core with every rule takes a while on a full desktop.
  await session.setTimeouts({ script: 240000 });
  await session.setWindowRect(tourViewport);
  tour = webdriverTour(session, desktopDriver(driver, session));
  expect(await session.currentUrl()).toBe(startUrl);
});

// The views build on each other, so they run in order within one window.
describe('the tour of the desktop in the host', () => {
  test.each(tourViewsFor('host'))('$what', async (view) => {
    await visitView(tour, view);
  });
});
