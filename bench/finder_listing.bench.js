// The Finder with a folder of 10,000 nodes: listing response to the first painted frame with every item
// in the document, in grid and list view, beside plain list items with the same names painted in the
// same page and run; and one selection change among the items beside a plain attribute move, in Chromium
// and in the real host (WebKitGTK under Xvfb), both showing the Finder module. devsuite needs the dev port, so as root the bench re-runs itself
// in a network namespace of its own.
import { measureFinder } from './finder_measure.js';
import { driveRequest, fillFolder, runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { existsSync } = await import('node:fs');
const { hostBinary } = await import('../tests/support/host.js');
const { openHostFinder, startFinderHost } = await import('../tests/host/finder_host.js');
const { profile } = await import('../tests/support/paths.js');
const { launchChromium } = await import('../tests/support/chromium.js');
const { openFinder, openFinderPage, routeFinderPage } = await import('../tests/browser/finder_page.js');

const NODES = 10000;
const FILES = 1000; // the rest are folders; files go through the full upload protocol
const ROUNDS = 5;
const PRESSES = 200;
const API = `${profile.VL_API_BASE}/drive/v1`;

// Names of several kinds and lengths, so that icons and sorting meet what a real folder holds.
const fileNames = ['Report {i}.pdf', 'photo-{i}.jpg', 'Budget {i}.xlsx', 'notes {i}.txt', 'song {i}.mp3'];

function report(engine, results) {
  for (const mode of ['grid', 'list']) {
    const { finder, baseline } = results[mode];
    console.log(
      `${engine} ${mode}: listing to paint ${finder.toFixed(0)} ms, plain items ${baseline.toFixed(0)} ms (baseline, same run), ratio ${(finder / baseline).toFixed(2)}`,
    );
  }
  const { finder, baseline, focused } = results.select;
  if (!focused)
    console.log(`${engine}: the item area did not hold the focus during the key presses (inactive window)`);
  console.log(
    `${engine} selection key handler: ${finder.toFixed(2)} ms, plain attribute move ${baseline.toFixed(2)} ms (baseline, same run), ratio ${(finder / Math.max(baseline, 0.01)).toFixed(2)}`,
  );
}

async function chromiumRun(folderId, tokens) {
  const browser = await launchChromium();
  try {
    await routeFinderPage(browser);
    const page = await openFinderPage(browser, { tokens });
    await openFinder(page, { t: 'folder', id: folderId });
    const results = await page.evaluate(
      `(${measureFinder.toString()})(${JSON.stringify({ rounds: ROUNDS, presses: PRESSES, count: NODES })})`,
    );
    report('Chromium', results);
  } finally {
    await browser.close();
  }
}

async function hostRun(session, folderId) {
  await openHostFinder(session, { t: 'folder', id: folderId });
  // WebKitGTK under Xvfb paints in software: all the rounds take minutes on a busy machine, longer than
  // an HTTP client waits for one answer. The measurement therefore runs on in the page and is polled.
  await session.execute(
    `window.vlBench = null;
     (${measureFinder.toString()})(${JSON.stringify({ rounds: ROUNDS, presses: PRESSES, count: NODES })})
       .then((r) => { window.vlBench = r; }, (e) => { window.vlBench = { error: String(e) }; });`,
  );
  let results = null;
  while (!results) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    results = await session.execute('return window.vlBench;');
  }
  if (results.error) throw new Error(results.error);
  report('WebKitGTK host', results);
}

// One devsuite and one host for both engines: the host's page is served from devsuite's site folder.
const parts = await startFinderHost();
try {
  const token = parts.tokens.access_token;
  const folder = await driveRequest(
    API,
    token,
    'POST',
    '/folders',
    JSON.stringify({ name: 'Bench', parentId: null }),
  );
  const fillStart = process.hrtime.bigint();
  await fillFolder(API, token, folder.node.id, {
    nodes: NODES,
    files: FILES,
    fileName: (i) => fileNames[i % fileNames.length].replace('{i}', String(i)),
    folderName: (i) => `Folder ${i}`,
  });
  console.log(`filled ${NODES} nodes in ${(Number(process.hrtime.bigint() - fillStart) / 1e9).toFixed(1)} s`);
  await chromiumRun(folder.node.id, parts.tokens);
  if (existsSync(hostBinary)) await hostRun(parts.session, folder.node.id);
  else console.log('the host is not built: no WebKitGTK figures');
} finally {
  await parts.stop();
}
