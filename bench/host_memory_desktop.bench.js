// Resident memory of the signed-in desktop: the host against WebKitGTK's MiniBrowser showing the same
// page in the same state. Both are driven through WebKitWebDriver the same way: sign in with the demo
// account, open the Finder from the dock, open the seeded PDF in its viewer, wait for its first page,
// and read every process's resident memory 5 s after "Desktop ready" was announced. Both windows have
// the host's size: MiniBrowser opens at 1024 × 768, and a smaller window needs smaller surfaces shared
// between the processes (about 6 MiB less here), which is no saving a user of the host could have. Runs
// are interleaved so that a slow moment of the machine affects both alike. A third program, the host
// with the web engine's browser cache model (a development-build switch), shows what the host's own
// choice of the document-viewer model saves. It runs in a network namespace of its own (devsuite takes
// the dev profile's port).
import { startDevsuite } from '../tests/support/devsuite.js';
import { hostBinary, makeHostEnv, eventually } from '../tests/support/host.js';
import { demoAccount } from '../tests/support/auth.js';
import { startUrl } from '../tests/support/paths.js';
import { startDriver } from '../tests/support/webdriver.js';
import { startXvfb } from '../tests/support/xvfb.js';
import { browserBelow, memoryBelow } from '../tests/support/processes.js';
import { median, runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const RUNS = Number(process.env.VL_BENCH_RUNS || 3);
const SETTLE_MS = 5000;
// The host's window as it opens, in CSS pixels.
const HOST_WINDOW = { width: 1440, height: 900 };
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const inPage = {
  signIn: `const [email, password] = arguments;
    document.querySelector('#le').value = email;
    document.querySelector('#lp').value = password;
    document.querySelector('form.lform button[type="submit"]').click();`,
  desktopReady: `return document.querySelector('#live')?.textContent.includes('Desktop ready') &&
    !!document.querySelector('.dock button[data-id="finder"]');`,
  openFinder: `document.querySelector('.dock button[data-id="finder"]').click();`,
  openPdf: `const items = [...document.querySelectorAll('#wins [data-id]')];
    const pdf = items.find((el) => /\\.pdf$/i.test(el.textContent.trim()));
    if (!pdf) return false;
    pdf.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    return true;`,
  pdfDrawn: `return !!document.querySelector('.v-pdf canvas.vw-page');`,
};

async function measure(kind) {
  const xvfb = await startXvfb();
  const host = makeHostEnv(xvfb.display, kind === 'browser-model' ? { VL_WEB_CACHE_MODEL: 'browser' } : {});
  const driver = await startDriver({ env: host.env });
  let session;
  try {
    session =
      kind !== 'mini'
        ? await driver.newSession({ binary: hostBinary, args: ['--automation'] })
        : await driver.newSession({
            binary: miniBrowser,
            args: ['--automation', '--enable-sandbox'],
            browserName: 'MiniBrowser',
          });
    await session.setWindowRect(HOST_WINDOW);
    await session.navigateTo(startUrl);
    await eventually(() => session.execute('return !!document.querySelector("#le")'), { what: 'sign-in' });
    await session.execute(inPage.signIn, [demoAccount.email, demoAccount.password]);
    await eventually(() => session.execute(inPage.desktopReady), { what: 'Desktop ready' });
    const readyAt = Date.now();
    await session.execute(inPage.openFinder);
    await eventually(() => session.execute(inPage.openPdf), { what: 'a PDF in the Finder' });
    await eventually(() => session.execute(inPage.pdfDrawn), { what: 'the first PDF page' });
    const wait = readyAt + SETTLE_MS - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    return memoryBelow(driver.pid, browserBelow(driver.pid));
  } finally {
    await session?.delete();
    await driver.stop();
    await xvfb.stop();
    await host.cleanup();
  }
}

const devsuite = await startDevsuite();
const results = { host: [], mini: [], browserModel: [] };
try {
  for (let run = 0; run < RUNS; run++) {
    results.host.push(await measure('host'));
    results.mini.push(await measure('mini'));
    results.browserModel.push(await measure('browser-model'));
  }
} finally {
  await devsuite.stop();
}

const mib = (kib) => (kib / 1024).toFixed(1);
// The median, and the lowest and highest run: the web process's garbage-collected heap moves by tens of
// MiB between runs of the same program, so a median alone hides how far apart two programs really are.
const spread = (values) => `${mib(Math.min(...values))}–${mib(Math.max(...values))}`;
const row = (name, key) => {
  const host = results.host.map((r) => r[key]);
  const mini = results.mini.map((r) => r[key]);
  const h = median(host);
  const m = median(mini);
  console.log(
    `  ${name.padEnd(18)} host ${mib(h).padStart(7)} MiB (${spread(host)})   MiniBrowser ${mib(m).padStart(7)} MiB (${spread(mini)})   ratio ${(h / m).toFixed(2)}`,
  );
};
console.log(
  `signed-in desktop with a Finder and a PDF viewer, ${SETTLE_MS / 1000} s after "Desktop ready" (median of ${RUNS}):`,
);
row('all processes', 'total');
row('UI process', 'ui');
row('web process', 'web');
row('network process', 'network');
row('other helpers', 'other');
const saved = median(results.browserModel.map((r) => r.total)) - median(results.host.map((r) => r.total));
console.log(
  `  the document-viewer cache model saves ${mib(saved)} MiB against the browser model (all processes)`,
);
