// The installed host's start through <root>/current/velmora-desktop-launcher (as the menu entry starts
// it), plain and on probation after an update, against the build folder's program. Each run installs
// into a fresh private HOME before the clock starts; the time is from spawning to the page's
// DOMContentLoaded.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../tests/support/paths.js';
import { hostBinary } from '../tests/support/host.js';
import { runInOwnNetwork } from './bench_support.js';
import { measure, median, startBackend, startProxy } from './startup_support.mjs';

runInOwnNetwork(import.meta.url);

const RUNS = Number(process.env.VL_BENCH_RUNS || 5);

const rootOf = (host) => path.join(host.dirs.home, '.local/opt/velmora-desktop');
const launcherOf = (host) => path.join(rootOf(host), 'current/velmora-desktop-launcher');

function install(host) {
  execFileSync(path.join(repoRoot, 'scripts/install.sh'), [], { env: host.env, stdio: 'ignore' });
}

// A previous version beside the installed one, and the installed one on probation after it, as an
// update leaves them: the launcher then runs the program as its child and watches how it ends.
function installOnProbation(host) {
  install(host);
  const versions = path.join(rootOf(host), 'versions');
  const [version] = readdirSync(versions);
  const copy = (from, to) => {
    mkdirSync(to);
    for (const name of readdirSync(from, { withFileTypes: true })) {
      if (name.isDirectory()) copy(path.join(from, name.name), path.join(to, name.name));
      else linkSync(path.join(from, name.name), path.join(to, name.name));
    }
  };
  copy(path.join(versions, version), path.join(versions, '0.0.1'));
  writeFileSync(path.join(rootOf(host), 'probation'), `version=${version}\nprevious=0.0.1\nfailures=0\n`);
}

const backend = await startBackend();
let pending = null;
const proxy = await startProxy((at) => pending?.(at));
const waitForBeacon = () => new Promise((resolve) => (pending = resolve));

const results = { build: [], installed: [], probation: [] };
try {
  // Interleaved, so that a slow moment of the machine affects all three alike.
  for (let run = 0; run < RUNS; run++) {
    results.build.push(await measure(hostBinary, [], waitForBeacon));
    results.installed.push(
      await measure(null, [], waitForBeacon, {
        prepare: (host) => {
          install(host);
          return launcherOf(host);
        },
      }),
    );
    results.probation.push(
      await measure(null, [], waitForBeacon, {
        prepare: (host) => {
          installOnProbation(host);
          return launcherOf(host);
        },
      }),
    );
  }
} finally {
  proxy.close();
  backend.stop();
}

const build = median(results.build.map((r) => r.startMs));
const installed = median(results.installed.map((r) => r.startMs));
const probation = median(results.probation.map((r) => r.startMs));
console.log(`runs: ${RUNS} each, interleaved; cold start to DOMContentLoaded`);
console.log(`build folder's program: ${build.toFixed(0)} ms (baseline)`);
console.log(
  `installed, through <root>/current: ${installed.toFixed(0)} ms, ratio ${(installed / build).toFixed(2)}`,
);
console.log(
  `installed, on probation after an update: ${probation.toFixed(0)} ms, ratio ${(probation / build).toFixed(2)}`,
);
