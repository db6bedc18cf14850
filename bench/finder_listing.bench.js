// The Finder with folders of 10,000 and 100,000 nodes, seeded into devsuite's store when it starts, in
// Chromium and in the real host (WebKitGTK under Xvfb), both showing the Finder module:
// - listing response to the first painted frame showing the items in view, in grid and list view,
//   beside 10,000 plain list items with the 10,000-node folder's names painted in the same page and run;
// - one selection change among 100,000 items beside a plain attribute move;
// - PageDown from the first to the last of 100,000 items at a held key's pace, in icon and list view, and End, in script time
//   between frames;
// - the web process's memory with the 100,000-node folder open against the root (host only).
// VL_BENCH_RUNS runs the whole measurement that many times (default 1) and prints every run's figures.
// devsuite needs the dev port, so as root the bench re-runs itself in a network namespace of its own.
import { measureFinder } from './finder_measure.js';
import { median, runInOwnNetwork, webProcessKiB } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { existsSync } = await import('node:fs');
const { hostBinary } = await import('../tests/support/host.js');
const { openHostFinder, startFinderHost } = await import('../tests/host/finder_host.js');
const { launchChromium } = await import('../tests/support/chromium.js');
const { openFinder, openFinderPage, routeFinderPage } = await import('../tests/browser/finder_page.js');

const SIZES = [10000, 100000];
const ROUNDS = 5;
const PRESSES = 200;
const RUNS = Number(process.env.VL_BENCH_RUNS || 1);
// VL_BENCH_PARTS picks measurements (listing, keys, paging, memory; all by default).
const PARTS = new Set((process.env.VL_BENCH_PARTS || 'listing,keys,paging,memory').split(','));
const SETTLE_MS = 5000;
const HOST_PAGING_PRESSES = 150;
const folderName = (count) => `Bench ${count}`;
const fmt = (ms) => ms.toFixed(ms < 10 ? 2 : 0);

function reportListing(engine, count, results) {
  for (const mode of ['grid', 'list']) {
    const { finder, baseline, finderRuns } = results[mode];
    console.log(
      `${engine} ${count} items ${mode}: listing to paint ${fmt(finder)} ms (rounds ${finderRuns.map(fmt).join(', ')}), ` +
        `10,000 plain items ${fmt(baseline)} ms (baseline, same run), ratio ${(finder / baseline).toFixed(2)}`,
    );
  }
}

function reportKeys(engine, { finder, baseline, focused }) {
  if (!focused)
    console.log(`${engine}: the item area did not hold the focus during the key presses (inactive window)`);
  console.log(
    `${engine} selection key handler among 100,000: ${finder.toFixed(2)} ms, plain attribute move ${baseline.toFixed(2)} ms (baseline, same run), ratio ${(finder / Math.max(baseline, 0.01)).toFixed(2)}`,
  );
}

function reportPaging(engine, viewName, r) {
  console.log(
    `${engine} PageDown through 100,000 (${viewName}, ${r.presses} presses ${r.interval} ms apart, to item ${r.reached}): script between frames max ${fmt(r.maxFrame)} ms, 99th percentile ${fmt(r.p99Frame)} ms, median ${fmt(r.medianFrame)} ms, ${r.framesOver16} of ${r.frames} frames over 16 ms; per press max ${fmt(r.maxPress)} ms, median ${fmt(r.medianPress)} ms; End ${fmt(r.end)} ms to the frame showing the last item, then ${fmt(r.endAfter)} ms after it`,
  );
}

// The ids of the seeded folders, by size, as the signed-in page lists the root.
const folderIds = (list) =>
  Object.fromEntries(SIZES.map((n) => [n, list.find((node) => node.name === folderName(n)).id]));

async function chromiumRun(tokens) {
  const browser = await launchChromium();
  try {
    await routeFinderPage(browser);
    const page = await openFinderPage(browser, { tokens });
    const ids = folderIds(await page.evaluate(async () => (await window.vl.drive.driveApi.list(null)).items));
    const measure = (options) => page.evaluate(`(${measureFinder.toString()})(${JSON.stringify(options)})`);
    for (const count of PARTS.has('listing') ? SIZES : []) {
      await openFinder(page, { t: 'folder', id: ids[count] });
      reportListing(
        'Chromium',
        count,
        await measure({ what: 'listing', rounds: ROUNDS, count, baselineFolder: ids[10000] }),
      );
    }
    await openFinder(page, { t: 'folder', id: ids[100000] });
    if (PARTS.has('keys'))
      reportKeys('Chromium', await measure({ what: 'keys', presses: PRESSES, count: 100000 }));
    if (!PARTS.has('paging')) return;
    // The window maximised: more rows and columns a screen, fewer presses to the end.
    await page.locator('section[aria-labelledby="wt-finder"] .wb-max').click();
    await page.locator('section[aria-labelledby="wt-finder"] .f-vg').click();
    reportPaging('Chromium', 'icons', await measure({ what: 'paging', count: 100000 }));
    await page.locator('section[aria-labelledby="wt-finder"] .f-vl').click();
    reportPaging('Chromium', 'list', await measure({ what: 'paging', count: 100000 }));
  } finally {
    await browser.close();
  }
}

// WebKitGTK under Xvfb paints in software: a measurement takes minutes on a busy machine, longer than
// an HTTP client waits for one answer, so it runs on in the page and is polled.
async function hostMeasure(session, options) {
  await session.execute(
    `window.vlBench = null;
     (${measureFinder.toString()})(${JSON.stringify(options)})
       .then((r) => { window.vlBench = r; }, (e) => { window.vlBench = { error: String(e) }; });`,
  );
  let results = null;
  // WebKitGTK's driver now and then fails to read a result while the page is busy; a later look reads it.
  for (let failures = 0; !results;) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    try {
      results = await session.execute('return window.vlBench;');
    } catch (error) {
      failures += 1;
      if (failures > 5) throw error;
    }
  }
  if (results.error) throw new Error(results.error);
  return results;
}

async function hostRun(parts) {
  const { session } = parts;
  const ids = folderIds(
    await session.executeAsync(
      'const done = arguments[0]; window.vl.drive.driveApi.list(null).then((r) => done(r.items));',
    ),
  );
  for (const count of PARTS.has('listing') ? SIZES : []) {
    await openHostFinder(session, { t: 'folder', id: ids[count] });
    reportListing(
      'WebKitGTK host',
      count,
      await hostMeasure(session, { what: 'listing', rounds: ROUNDS, count, baselineFolder: ids[10000] }),
    );
  }
  await openHostFinder(session, { t: 'folder', id: ids[100000] });
  if (PARTS.has('keys')) {
    reportKeys(
      'WebKitGTK host',
      await hostMeasure(session, { what: 'keys', presses: PRESSES, count: 100000 }),
    );
  }
  if (!PARTS.has('paging')) return;
  await session.execute(`document.querySelector('section[aria-labelledby="wt-finder"] .wb-max').click();`);
  // WebKitGTK paints a screen of icons here in a good part of a second, and no key press runs while it
  // paints, so the walk to the end would take most of an hour: it goes as far as HOST_PAGING_PRESSES.
  for (const [button, viewName] of [
    ['.f-vg', 'icons'],
    ['.f-vl', 'list'],
  ]) {
    await session.execute(
      `document.querySelector('section[aria-labelledby="wt-finder"] ${button}').click();`,
    );
    reportPaging(
      'WebKitGTK host',
      viewName,
      await hostMeasure(session, { what: 'paging', count: 100000, maxPresses: HOST_PAGING_PRESSES }),
    );
  }
}

// The web process's resident memory SETTLE_MS after the Finder showed `location`, in a fresh host.
async function hostMemory(location) {
  const parts = await startFinderHost({ devsuiteArgs: ['--seed-folder', `${folderName(100000)}=100000`] });
  try {
    let target = location;
    if (location === 'big') {
      target = {
        t: 'folder',
        id: await parts.session.executeAsync(
          `const done = arguments[0]; window.vl.drive.driveApi.list(null).then((r) => done(r.items.find((n) => n.name === ${JSON.stringify(folderName(100000))}).id));`,
        ),
      };
    }
    await openHostFinder(parts.session, target);
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    return webProcessKiB(parts.driver.pid);
  } finally {
    await parts.stop();
  }
}

for (let run = 1; run <= RUNS && ['listing', 'keys', 'paging'].some((part) => PARTS.has(part)); run += 1) {
  if (RUNS > 1) console.log(`--- run ${run} of ${RUNS}`);
  // One devsuite and one host for both engines: the host's page is served from devsuite's site folder.
  const parts = await startFinderHost({
    devsuiteArgs: SIZES.flatMap((n) => ['--seed-folder', `${folderName(n)}=${n}`]),
  });
  try {
    await chromiumRun(parts.tokens);
    if (existsSync(hostBinary)) await hostRun(parts);
    else console.log('the host is not built: no WebKitGTK figures');
  } finally {
    await parts.stop();
  }
}

if (existsSync(hostBinary) && PARTS.has('memory')) {
  const root = [];
  const big = [];
  for (let run = 0; run < Math.max(3, RUNS); run += 1) {
    root.push(await hostMemory({ t: 'folder', id: null }));
    big.push(await hostMemory('big'));
  }
  const mib = (kib) => (kib / 1024).toFixed(1);
  const spread = (values) => `${mib(Math.min(...values))}–${mib(Math.max(...values))}`;
  console.log(
    `WebKitGTK host web process: 100,000-item folder open ${mib(median(big))} MiB (${spread(big)}), root open ${mib(median(root))} MiB (${spread(root)}, baseline), difference ${mib(median(big) - median(root))} MiB`,
  );
}
