// Measures the host against MiniBrowser loading the same page in the same run (see host_startup.sh).
// Both programs load the start URL through the proxy of startup_support.mjs, so the time is taken the
// same way for both: from spawning the program to the page's DOMContentLoaded report.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hostBinary } from '../tests/support/host.js';
import { startUrl } from '../tests/support/paths.js';
import { measure, median, startBackend, startProxy } from './startup_support.mjs';

const RUNS = Number(process.env.VL_BENCH_RUNS || 5);
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// MiniBrowser opens at 1024 × 768 and takes no size on its command line. A smaller window needs smaller
// surfaces shared between the processes, which is no saving a user of the host could have, so its
// window gets the host's size (1440 × 900) once the page has loaded, before the memory is read.
function hostSizedWindow(host, pid) {
  execFileSync(
    'xdotool',
    ['search', '--sync', '--onlyvisible', '--pid', String(pid), '.', 'windowsize', '%@', '1440', '900'],
    {
      env: host.env,
      timeout: 10000,
    },
  );
}

// Where the sign-in form's email field is on the screen: the card is centred in the web view, which
// fills the host's window and, in MiniBrowser's, starts under a 37-pixel toolbar.
const emailField = { host: 379, mini: 397 };

function strippedSize(binary) {
  const out = path.join(mkdtempSync(path.join(tmpdir(), 'vl-strip-')), 'stripped');
  execFileSync('strip', ['-o', out, binary]);
  const size = statSync(out).size;
  rmSync(path.dirname(out), { recursive: true, force: true });
  return size;
}

const backend = await startBackend();
let pending = null;
const proxy = await startProxy((at) => pending?.(at));
const waitForBeacon = () => new Promise((resolve) => (pending = resolve));

const results = { host: [], mini: [] };
try {
  // Interleaved, so that a slow moment of the machine affects both alike.
  for (let run = 0; run < RUNS; run++) {
    results.host.push(await measure(hostBinary, [], waitForBeacon, { signInFieldY: emailField.host }));
    results.mini.push(
      await measure(miniBrowser, ['--enable-sandbox', startUrl], waitForBeacon, {
        afterLoad: hostSizedWindow,
        signInFieldY: emailField.mini,
      }),
    );
  }
} finally {
  proxy.close();
  backend.stop();
}

const hostStart = median(results.host.map((r) => r.startMs));
const miniStart = median(results.mini.map((r) => r.startMs));
const hostRss = median(results.host.map((r) => r.rssKiB));
const miniRss = median(results.mini.map((r) => r.rssKiB));
// The lowest and highest run beside each median: MiniBrowser's figure moves by up to 40 MiB between runs.
const rssSpread = (runs) => {
  const values = runs.map((r) => r.rssKiB / 1024);
  return `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;
};
const hostSize = strippedSize(hostBinary);
const miniSize = strippedSize(miniBrowser);

console.log(
  `runs: ${RUNS} each, interleaved; MiniBrowser with its web process sandbox enabled, as the host has, and a window of the host's size`,
);
console.log(
  `cold start to DOMContentLoaded: host ${hostStart.toFixed(0)} ms, MiniBrowser ${miniStart.toFixed(0)} ms, ratio ${(hostStart / miniStart).toFixed(2)}`,
);
console.log(
  `resident memory on the drawn sign-in page, email field clicked, 1 s later (all processes): host ${(hostRss / 1024).toFixed(1)} MiB (${rssSpread(results.host)}), MiniBrowser ${(miniRss / 1024).toFixed(1)} MiB (${rssSpread(results.mini)}), ratio ${(hostRss / miniRss).toFixed(2)}`,
);
console.log(
  `stripped program size: host ${(hostSize / 1024).toFixed(0)} KiB, MiniBrowser ${(miniSize / 1024).toFixed(0)} KiB, ratio ${(hostSize / miniSize).toFixed(2)}`,
);
