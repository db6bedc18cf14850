// PROBE='host|chromium rounds files' node bench/soak_probe/run.mjs
// The soak's round (tests/support/soak_probe.js) with only some of its parts, to tell which part of a
// round holds on to memory: `files` is a comma-separated list of the files a round opens ("all" for
// every file, "none" for none), "+app" in it adds the app window. In the host it prints, after the
// fifth round and after the last, the web process's resident memory by kind of mapping (glibc's main
// heap, other anonymous memory, shared memory, files) as it stands and once WebKit has released what it
// can (see releaseMemory); in Chromium the heap after a forced collection. `make bench` does not run it: it is how
// the soak's growth was taken apart.
import { runInOwnNetwork, webProcessesBelow } from '../bench_support.js';

runInOwnNetwork(import.meta.url);

const { readFileSync } = await import('node:fs');
const { spawnSync } = await import('node:child_process');
const { startDevsuite } = await import('../../tests/support/devsuite.js');
const { launchChromium } = await import('../../tests/support/chromium.js');
const { signInPage } = await import('../../tests/support/auth.js');
const soak = await import('../../tests/support/soak.js');

const [engine = 'host', roundsArg = '60', ...rest] = (process.env.PROBE ?? '').split(' ');
const filesArg = rest.join(' ') || 'all';
const rounds = Number(roundsArg);
const parts = filesArg.split(',');
const app = parts.includes('+app') || filesArg === 'all';
const files = parts.filter((p) => p !== '+app');
const only = files.includes('all') ? null : files.filter((f) => f !== 'none');
const options = { only, app };
// The rounds after which memory is read: the fifth, then every doubling, and the last.
const readAt = (round) =>
  round === rounds ||
  (round >= soak.HEAP_FROM_ROUND && Number.isInteger(Math.log2(round / soak.HEAP_FROM_ROUND)));
const mib = (kib) => (kib / 1024).toFixed(1);

// Resident KiB of one process by kind of mapping, from /proc/<pid>/smaps.
function breakdown(pid) {
  const kinds = { heap: 0, anon: 0, shm: 0, file: 0, stack: 0 };
  let kind = 'anon';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      const name = head[1];
      if (name === '[heap]') kind = 'heap';
      else if (name.startsWith('[stack')) kind = 'stack';
      else if (name === '' || name.startsWith('[anon')) kind = 'anon';
      else if (/memfd:|\/dev\/shm|SYSV|\(deleted\)/.test(name)) kind = 'shm';
      else if (name.startsWith('[')) kind = 'anon';
      else kind = 'file';
      continue;
    }
    const rss = line.match(/^Rss:\s+(\d+) kB/);
    if (rss) kinds[kind] += Number(rss[1]);
  }
  kinds.total = Object.values(kinds).reduce((a, b) => a + b, 0);
  return kinds;
}

const show = (b) =>
  `total ${mib(b.total)} MiB (heap ${mib(b.heap)}, anon ${mib(b.anon)}, shm ${mib(b.shm)}, file ${mib(b.file)})`;

// What the web process does when the system runs short of memory, asked of it through gdb: WebKit's
// critical, synchronous release (a full JavaScriptCore collection, the caches emptied, the allocators'
// free memory given back). What stays resident after it is what the page or the engine still holds.
function releaseMemory(pid) {
  const run = spawnSync(
    'gdb',
    [
      '-p',
      String(pid),
      '-batch',
      '-nx',
      '-ex',
      'set $h = ((void*(*)(void))_ZN3WTF21MemoryPressureHandler9singletonEv)()',
      '-ex',
      'call ((void(*)(void*,int,int))_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE)($h, 1, 1)',
    ],
    { encoding: 'utf8' },
  );
  if (run.status !== 0) throw new Error(`gdb could not ask ${pid} to release memory: ${run.stderr}`);
}

// PROBE_HEAPTRACK=<output> records with heaptrack every allocation the web process makes from the
// fifth round on and does not free; run it with Malloc=1 (WebKit's own allocations then go through
// malloc too) and WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 (the recorder writes outside the sandbox).
async function attachHeaptrack(pid) {
  const { spawn } = await import('node:child_process');
  const child = spawn('heaptrack', ['-o', process.env.PROBE_HEAPTRACK, '-p', String(pid)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  await new Promise((resolve, reject) => {
    const onData = (chunk) => {
      out += chunk;
      if (/injecting|heaptrack output will be written|now running/i.test(out)) setTimeout(resolve, 3000);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`heaptrack ended (${code}): ${out}`)));
  });
  console.log(`heaptrack attached to ${pid}: ${out.trim().split('\n').join(' | ')}`);
}

async function host() {
  await soak.withSoakHost(async ({ session, driverPid }) => {
    const webPid = () => webProcessesBelow(driverPid).at(-1);
    const read = async (round) => {
      const pids = webProcessesBelow(driverPid);
      const before = breakdown(webPid());
      // PROBE_RELEASE=0 leaves the process alone, as the benchmark does (its "now" is then the figure).
      if (process.env.PROBE_RELEASE !== '0') {
        releaseMemory(webPid());
        releaseMemory(webPid());
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const after = breakdown(webPid());
      console.log(`round ${round} (${pids.length} web processes, pid ${webPid()}): now ${show(before)}`);
      console.log(`round ${round} released: ${show(after)}`);
      return { before, after };
    };
    const marks = {};
    for (let round = 1; round <= rounds; round += 1) {
      const result = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__vlSoak.cycle(arguments[0]).then(() => done({}), (e) => done({ error: String((e && e.stack) || e) }));`,
        [options],
      );
      if (result?.error) throw new Error(result.error);
      if (readAt(round)) marks[round] = await read(round);
      if (round === soak.HEAP_FROM_ROUND && process.env.PROBE_HEAPTRACK) await attachHeaptrack(webPid());
    }
    const from = marks[soak.HEAP_FROM_ROUND];
    const to = marks[rounds];
    const per = (key, which) =>
      ((to[which][key] - from[which][key]) / (rounds - soak.HEAP_FROM_ROUND)).toFixed(0);
    for (const which of ['before', 'after']) {
      console.log(
        `host ${filesArg} ${which === 'before' ? 'now' : 'released'}: ratio ${(to[which].total / from[which].total).toFixed(3)}, KiB a round: total ${per('total', which)}, heap ${per('heap', which)}, anon ${per('anon', which)}, shm ${per('shm', which)}, file ${per('file', which)}`,
      );
    }
    if (process.env.PROBE_HOLD) {
      console.log(`holding the host open: web process ${webPid()}; touch ${process.env.PROBE_HOLD} to end`);
      const { existsSync } = await import('node:fs');
      while (!existsSync(process.env.PROBE_HOLD)) await new Promise((r) => setTimeout(r, 1000));
    }
  });
}

// The bytes of a heap snapshot by type of node (code, closures, strings, arrays, native...).
let lastByName = null;
async function snapshotByType(cdp) {
  const { snapshot, nodes, strings } = await soak.takeHeapSnapshot(cdp);
  const fields = snapshot.meta.node_fields;
  const types = snapshot.meta.node_types[0];
  const byType = {};
  const byName = new Map();
  for (let i = 0; i < nodes.length; i += fields.length) {
    const type = types[nodes[i + fields.indexOf('type')]];
    const size = nodes[i + fields.indexOf('self_size')];
    byType[type] = (byType[type] ?? 0) + size;
    if (type === 'native' || type === 'code') {
      const name = `${type} ${strings[nodes[i + fields.indexOf('name')]].slice(0, 80)}`;
      const entry = byName.get(name) ?? { count: 0, bytes: 0 };
      entry.count += 1;
      entry.bytes += size;
      byName.set(name, entry);
    }
  }
  lastByName = byName;
  return byType;
}

async function chromium() {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await signInPage(page);
    await page.locator('.dock-ul [data-app="mail"]').waitFor();
    const cdp = await browser.context.newCDPSession(page);
    const marks = {};
    const names = {};
    for (let round = 1; round <= rounds; round += 1) {
      await page.evaluate((o) => window.__vlSoak.cycle(o), options);
      if (!readAt(round)) continue;
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      const types = await snapshotByType(cdp);
      marks[round] = { used: usedSize, ...types };
      names[round] = lastByName;
      const kib = (b) => (b / 1024).toFixed(0);
      console.log(
        `round ${round}: used ${kib(usedSize)} KiB; snapshot ${Object.entries(types)
          .map(([t, b]) => `${t} ${kib(b)}`)
          .join(', ')} KiB`,
      );
    }
    const grown = [...names[rounds]]
      .map(([name, e]) => {
        const was = names[soak.HEAP_FROM_ROUND].get(name) ?? { count: 0, bytes: 0 };
        return { name, count: e.count - was.count, bytes: e.bytes - was.bytes };
      })
      .sort((a, b) => b.bytes - a.bytes)
      .slice(0, 25);
    for (const g of grown)
      console.log(`grew: ${g.name}: ${g.count} nodes, ${(g.bytes / 1024).toFixed(1)} KiB`);
    const from = marks[soak.HEAP_FROM_ROUND];
    const to = marks[rounds];
    for (const key of Object.keys(to)) {
      console.log(
        `chromium ${filesArg} ${key}: ${(from[key] / 1024).toFixed(0)} → ${(to[key] / 1024).toFixed(0)} KiB, ${((to[key] - from[key]) / 1024 / (rounds - soak.HEAP_FROM_ROUND)).toFixed(2)} KiB a round`,
      );
    }
  } finally {
    await browser.close();
  }
}

const site = soak.soakSite();
const devsuite = await startDevsuite({ args: ['--site-dir', site.siteDir] });
try {
  if (engine === 'host' || engine === 'both') await host();
  if (engine === 'chromium' || engine === 'both') await chromium();
} finally {
  await devsuite.stop();
  site.remove();
}
