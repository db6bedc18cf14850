// The soak: the desktop driven through the same round of opening and closing everything, many times,
// in Chromium and in the real host, with the page's counts read after every round. The instrument and
// the round (soak_probe.js) run inside the real desktop page: a copy of the built site carries one
// script tag more in /desktop/, before the page's own script, and devsuite serves that copy.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from './devsuite.js';
import { repoRoot } from './paths.js';
import { signInHost, startHostOnStartPage, stopHost, waitInPage } from './host_page.js';
import { browserBelow, memoryBelow } from './processes.js';

export const probeSource = readFileSync(path.join(repoRoot, 'tests/support/soak_probe.js'), 'utf8');

// A copy of the built site whose desktop page loads the probe first. Resolves to { siteDir, remove }.
export function soakSite() {
  const siteDir = mkdtempSync(path.join(tmpdir(), 'vl-soak-site-'));
  cpSync(path.join(buildDir, 'devsuite/site'), siteDir, { recursive: true });
  writeFileSync(path.join(siteDir, 'desktop/soak-probe.js'), probeSource);
  const page = path.join(siteDir, 'desktop/index.html');
  const html = readFileSync(page, 'utf8');
  const tag = '<script src="/desktop/soak-probe.js"></script>';
  const withProbe = html.replace(/<script type="module"/, `${tag}\n    $&`);
  if (withProbe === html) throw new Error('the desktop page has no module script to put the probe before');
  writeFileSync(page, withProbe);
  return { siteDir, remove: () => rmSync(siteDir, { recursive: true, force: true }) };
}

// How many rounds a run makes: VL_SOAK_CYCLES, or `fallback`.
export function soakCycles(fallback) {
  const wanted = Number(process.env.VL_SOAK_CYCLES);
  return Number.isInteger(wanted) && wanted > 0 ? wanted : fallback;
}

// The counts that must come back after the rounds to what they were after the first one.
export const returningCounts = ['elements', 'listeners', 'objectUrls', 'workers', 'frames'];

// The round from which the heap is compared: the engine's own caches fill during the first few.
export const HEAP_FROM_ROUND = 5;

// Runs `rounds` rounds through `driver` ({ cycle(), counts(), heap() }) and resolves to what was read
// after each round (index 0: after the first). The heap, which takes longest to read, is read only
// after the first round, the round the heap is compared from, and the last, and not at all with
// `heap` false.
export async function runSoak(driver, rounds, { heap = true } = {}) {
  const after = [];
  for (let round = 1; round <= rounds; round += 1) {
    await driver.cycle();
    const counts = await driver.counts();
    const wanted = heap && (round === 1 || round === HEAP_FROM_ROUND || round === rounds);
    after.push({ round, ...counts, heap: wanted ? await driver.heap() : null });
  }
  return after;
}

// How the heap measure `key` grew from the comparison round to the last: the ratio of the two and the
// bytes a round. Null when the run was too short to have both.
export function heapGrowth(after, key) {
  const from = after.find((r) => r.round === HEAP_FROM_ROUND);
  const last = after.at(-1);
  if (!from || last === from) return null;
  const rounds = last.round - from.round;
  return {
    from: from.heap[key],
    to: last.heap[key],
    ratio: last.heap[key] / from.heap[key],
    perRound: (last.heap[key] - from.heap[key]) / rounds,
  };
}

// The counts that differ between the first round and the last, as "name first → last".
export function countsThatGrew(after) {
  const first = after[0];
  const last = after.at(-1);
  return returningCounts
    .filter((name) => last[name] !== first[name])
    .map((name) => `${name} ${first[name]} → ${last[name]}`);
}

// ---- The two engines ----------------------------------------------------------------------------

// Chromium through Playwright: the heap is read after a forced collection through the DevTools
// protocol, as `usedSize` (what performance.memory reports), as the page's own objects, which leave
// out the code the engine compiles for the page's functions while they warm up, and as that code.
export function chromiumSoakDriver(page, cdp) {
  return {
    cycle: () => page.evaluate(() => window.__vlSoak.cycle()),
    counts: () => page.evaluate(() => window.__vlSoak.counts()),
    async heap() {
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      return { used: usedSize, ...(await snapshotBytes(cdp)) };
    },
  };
}

// A heap snapshot of the page, parsed.
export async function takeHeapSnapshot(cdp) {
  const chunks = [];
  const onChunk = (event) => chunks.push(event.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  try {
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  } finally {
    cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  }
  return JSON.parse(chunks.join(''));
}

// From a heap snapshot: the bytes of the page's JavaScript objects (everything but compiled code and
// the engine's own native objects) and of the compiled code (bytecode, optimised code and what the
// compilers keep beside it).
async function snapshotBytes(cdp) {
  const { snapshot, nodes } = await takeHeapSnapshot(cdp);
  const fields = snapshot.meta.node_fields;
  const types = snapshot.meta.node_types[0];
  const typeAt = fields.indexOf('type');
  const sizeAt = fields.indexOf('self_size');
  const left = new Set(['code', 'native', 'synthetic', 'hidden']);
  let objects = 0;
  let code = 0;
  for (let i = 0; i < nodes.length; i += fields.length) {
    const type = types[nodes[i + typeAt]];
    if (type === 'code') code += nodes[i + sizeAt];
    else if (!left.has(type)) objects += nodes[i + sizeAt];
  }
  return { objects, code };
}

// JavaScriptCore collects when its own heap has grown, which a page that makes and drops documents,
// frames and media elements but few script objects seldom makes it do: what they held stays resident
// until then. Making and dropping some 300 MB of arrays has it collect, as a long day at the desktop
// would in the end.
const HOST_COLLECTION = `const keep = [];
  for (let i = 0; i < 40; i += 1) { keep.push(new Array(1e6).fill(i)); if (keep.length > 4) keep.shift(); }
  return keep.length;`;

// The real host through WebKitWebDriver: WebKit offers a page no forced collection, so the heap
// measure is the web process's resident memory (bytes), as it stands after the round (`rss`) and once
// a collection has run and the process has had 2 s to give memory back (`collected`).
export function hostSoakDriver(session, driverPid) {
  return {
    async cycle() {
      const result = await session.executeAsync(
        `const done = arguments[0];
         window.__vlSoak.cycle().then(() => done({}), (e) => done({ error: String((e && e.stack) || e) }));`,
      );
      if (result?.error) throw new Error(result.error);
    },
    counts: () => session.execute('return window.__vlSoak.counts();'),
    async heap() {
      const web = () => memoryBelow(driverPid, browserBelow(driverPid)).web * 1024;
      const rss = web();
      await session.execute(HOST_COLLECTION);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      return { rss, collected: web() };
    },
  };
}

// The real host, signed in and showing the site's catalogue in its dock, for the soak's benchmark and
// probe: resolves to what `run({ session, driverPid })` resolves to, and ends the host either way.
export async function withSoakHost(run) {
  const parts = {};
  try {
    const session = await startHostOnStartPage(parts, { scriptTimeoutMs: 120000 });
    await signInHost(session);
    await waitInPage(session, 'return !!document.querySelector(".dock-ul [data-app=\\"mail\\"]");', {
      what: "the site's catalogue in the dock",
    });
    return await run({ session, driverPid: parts.driver.pid });
  } finally {
    await stopHost(parts);
  }
}
