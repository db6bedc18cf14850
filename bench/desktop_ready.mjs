// Measures, inside the page, the time from the press on Sign in to the live region's "Desktop ready",
// and as the baseline in the same page the two requests the way there cannot do without: the password
// grant and the root listing. Chromium and the real host (through WebKitWebDriver) each print both
// medians and their ratio.
import { startDevsuite } from '../tests/support/devsuite.js';
import { launchChromium } from '../tests/support/chromium.js';
import { startUrl } from '../tests/support/paths.js';
import { anonKey, authUrl, demoAccount } from '../tests/support/auth.js';
import { startXvfb } from '../tests/support/xvfb.js';
import { startDriver } from '../tests/support/webdriver.js';
import { eventually, hostBinary, makeHostEnv } from '../tests/support/host.js';
import { desktopDriver } from '../tests/host/desktop_host.js';

const RUNS = Number(process.env.VL_BENCH_RUNS || 5);
const apiBase = `${new URL(startUrl).origin}/api`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Installed in the page before the press: the press time and the moment the live region says so.
const instrument = `
  window.__bench = {};
  document.querySelector('.lform button[type="submit"]').addEventListener('click', () => {
    window.__bench.pressed = performance.now();
  }, { capture: true });
  new MutationObserver(() => {
    if (document.getElementById('live').textContent === 'Desktop ready' && !window.__bench.ready) {
      window.__bench.ready = performance.now();
    }
  }).observe(document.getElementById('live'), { childList: true, characterData: true, subtree: true });`;

// The baseline: the same grant and listing, fetched directly from the same page.
const baselineScript = `
  const [authUrl, anonKey, apiBase, email, password] = arguments;
  const start = performance.now();
  const grant = await fetch(authUrl + '/auth/v1/token?grant_type=password', {
    method: 'POST', headers: { apikey: anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }) }).then((r) => r.json());
  await fetch(apiBase + '/drive/v1/list', { headers: { Authorization: 'Bearer ' + grant.access_token } }).then((r) => r.json());
  return performance.now() - start;`;
const baselineArgs = [authUrl, anonKey, apiBase, demoAccount.email, demoAccount.password];

function report(engine, measured, baseline) {
  const m = median(measured);
  const b = median(baseline);
  console.log(
    `${engine}: Sign in to "Desktop ready" median ${m.toFixed(1)} ms; grant + listing baseline ${b.toFixed(1)} ms; ratio ${(m / b).toFixed(2)} (${RUNS} runs)`,
  );
}

async function chromium() {
  const browser = await launchChromium();
  const measured = [];
  const baseline = [];
  try {
    const page = await browser.newPage();
    for (let i = 0; i < RUNS; i += 1) {
      await page.goto(startUrl);
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      await page.locator('#le').waitFor();
      baseline.push(
        await page.evaluate(
          `(async (...args) => { ${baselineScript.replace('arguments', 'args')} })(...${JSON.stringify(baselineArgs)})`,
        ),
      );
      await page.evaluate(instrument);
      await page.locator('#le').fill(demoAccount.email);
      await page.locator('#lp').fill(demoAccount.password);
      await page.locator('.lform button[type="submit"]').click();
      await page.waitForFunction(() => window.__bench.ready);
      measured.push(await page.evaluate(() => window.__bench.ready - window.__bench.pressed));
    }
  } finally {
    await browser.close();
  }
  report('Chromium', measured, baseline);
}

async function realHost() {
  const xvfb = await startXvfb();
  const host = makeHostEnv(xvfb.display);
  const driver = await startDriver({ env: host.env });
  const session = await driver.newSession({ binary: hostBinary, args: ['--automation'] });
  const d = desktopDriver(driver, session);
  const measured = [];
  const baseline = [];
  try {
    for (let i = 0; i < RUNS; i += 1) {
      await session.execute('localStorage.clear(); location.reload();');
      await d.until('return !!document.querySelector("#le");', 'the sign-in screen');
      baseline.push(
        await session.executeAsync(
          `const done = arguments[arguments.length - 1]; (async (...args) => { ${baselineScript.replace('arguments', 'args')} })(...Array.from(arguments).slice(0, -1)).then(done);`,
          baselineArgs,
        ),
      );
      await d.js(instrument);
      await d.type('#le', demoAccount.email);
      await d.type('#lp', demoAccount.password);
      await d.click('.lform button[type="submit"]');
      measured.push(
        await eventually(
          () => d.js('return window.__bench.ready && window.__bench.ready - window.__bench.pressed;'),
          { what: 'Desktop ready' },
        ),
      );
    }
  } finally {
    await session.delete();
    await driver.stop();
    await xvfb.stop();
    host.cleanup();
  }
  report('real host', measured, baseline);
}

const suite = await startDevsuite();
try {
  await chromium();
  await realHost();
} finally {
  await suite.stop();
}
