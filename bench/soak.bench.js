// The soak's full day: 200 rounds of opening and closing everything on the desktop (the round of
// tests/support/soak_probe.js), in Chromium and in the real host. Each engine's memory after the last
// round is set beside its memory after the fifth (the engine's own caches fill during the first few):
// - Chromium: the JavaScript heap after a forced collection through the DevTools protocol (`usedSize`,
//   what performance.memory reports), the part of it that is the page's own objects (everything but
//   the code the engine compiles for the page's functions as they warm up), and that code, which the
//   optimising compiler keeps adding to for some 300 rounds before it levels off;
// - the host: the web process's resident memory, as it stands and once JavaScriptCore has collected
//   (WebKit offers a page no forced collection; see hostSoakDriver).
// The goal is a ratio of at most 1.1 and at most 2 KiB of heap a round. VL_SOAK_CYCLES changes the
// number of rounds, VL_SOAK_ENGINES ("chromium", "host"; both by default) the engines it runs in. It
// runs in a network namespace of its own (devsuite takes the dev profile's port).
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { startDevsuite } = await import('../tests/support/devsuite.js');
const { launchChromium } = await import('../tests/support/chromium.js');
const { signInPage } = await import('../tests/support/auth.js');
const soak = await import('../tests/support/soak.js');

const rounds = soak.soakCycles(200);
const engines = (process.env.VL_SOAK_ENGINES || 'chromium,host').split(',');
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`;

function report(engine, what, growth) {
  console.log(
    `${engine} ${what}: ${mib(growth.to)} after ${rounds} rounds, ${mib(growth.from)} after ${soak.HEAP_FROM_ROUND} (baseline, same run), ratio ${growth.ratio.toFixed(3)}, ${kib(growth.perRound)} a round`,
  );
}

function checkCounts(engine, after) {
  const grew = soak.countsThatGrew(after);
  const first = after[0];
  const names = soak.returningCounts.map((name) => `${name} ${first[name]}`).join(', ');
  console.log(
    `${engine} counts after the first round: ${names}; after the last: ${grew.length ? grew.join(', ') : 'the same'}`,
  );
}

async function chromium() {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await signInPage(page);
    await page.locator('.dock-ul [data-app="mail"]').waitFor();
    const cdp = await browser.context.newCDPSession(page);
    const after = await soak.runSoak(soak.chromiumSoakDriver(page, cdp), rounds);
    checkCounts('chromium', after);
    report('chromium', 'JavaScript heap', soak.heapGrowth(after, 'used'));
    report(
      'chromium',
      "the page's objects on that heap (compiled code left out)",
      soak.heapGrowth(after, 'objects'),
    );
    report('chromium', 'the compiled code on that heap', soak.heapGrowth(after, 'code'));
  } finally {
    await browser.close();
  }
}

async function host() {
  await soak.withSoakHost(async ({ session, driverPid }) => {
    const after = await soak.runSoak(soak.hostSoakDriver(session, driverPid), rounds);
    checkCounts('host', after);
    report('host', 'web process resident memory', soak.heapGrowth(after, 'rss'));
    report(
      'host',
      'web process resident memory once JavaScriptCore has collected',
      soak.heapGrowth(after, 'collected'),
    );
  });
}

const site = soak.soakSite();
const devsuite = await startDevsuite({ args: ['--site-dir', site.siteDir] });
try {
  if (engines.includes('chromium')) await chromium();
  if (engines.includes('host')) await host();
} finally {
  await devsuite.stop();
  site.remove();
}
