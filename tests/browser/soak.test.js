// A long day on the desktop in Chromium: the same round of opening and closing everything (a Finder
// browsing into folders and back, every kind of viewer, an app window, the item menu and the rename
// prompt) again and again, after which the page holds what it held after the first round: its elements,
// its listeners on the window and the document, its object URLs, workers and frames; and its objects
// on the JavaScript heap stay within a tenth, and grow by at most 2 KiB a round, from the fifth round
// on. VL_SOAK_CYCLES sets the number of rounds; `make bench` runs 200 (bench/soak.bench.js).
import { expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import { useSoakDevsuite } from '../support/soak_suite.js';
import { signInPage } from '../support/auth.js';
import {
  HEAP_FROM_ROUND,
  chromiumSoakDriver,
  countsThatGrew,
  heapGrowth,
  runSoak,
  soakCycles,
} from '../support/soak.js';

// Enough rounds for the heap to be compared over five rounds from the fifth on (over two, a cache the
// engine fills once in a while reads as several KiB a round), and few enough for CI.
const rounds = soakCycles(HEAP_FROM_ROUND + 5);

useSoakDevsuite();
const env = useBrowserSuite({ failOnPageErrors: true });

it(`gives back what ${rounds} rounds of opening and closing everything take`, async () => {
  const page = await env.newPage();
  await signInPage(page);
  // The site's catalogue is in the dock before the first round, so that no round redraws it.
  await page.locator('.dock-ul [data-app="mail"]').waitFor();
  const cdp = await env.context.newCDPSession(page);
  const after = await runSoak(chromiumSoakDriver(page, cdp), rounds);
  expect(countsThatGrew(after), JSON.stringify(after)).toEqual([]);
  const objects = heapGrowth(after, 'objects');
  if (objects) {
    expect(objects.ratio, JSON.stringify(objects)).toBeLessThanOrEqual(1.1);
    expect(objects.perRound, JSON.stringify(objects)).toBeLessThanOrEqual(2048);
  }
});
