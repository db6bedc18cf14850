// devsuite's folder listing at scale: GET /api/drive/v1/list of folders holding 10,000 and 100,000
// nodes (seeded into devsuite's store as it starts), each beside a static file of the same JSON size
// served by the same devsuite (from a copy of its site folder) in the same run. Prints the time per
// request of each and their ratio. devsuite needs the dev port, so as root the bench re-runs itself in a
// network namespace of its own.
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { median, runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { startDevsuite, buildDir } = await import('../tests/support/devsuite.js');
const { passwordGrant } = await import('../tests/support/auth.js');
const { profile, startUrl } = await import('../tests/support/paths.js');

const SIZES = [10000, 100000];
const ROUNDS = 5;
const REQUESTS_PER_ROUND = { 10000: 8, 100000: 2 };
const API = `${profile.VL_API_BASE}/drive/v1`;
const folderName = (count) => `Bench ${count}`;

// Milliseconds per request for `count` sequential requests, each reading the whole body.
async function timeRequests(url, headers, count, expectedBytes) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i += 1) {
    const response = await fetch(url, { headers });
    const body = await response.arrayBuffer();
    if (!response.ok || body.byteLength !== expectedBytes) {
      throw new Error(`${url}: status ${response.status}, ${body.byteLength} bytes`);
    }
  }
  return Number(process.hrtime.bigint() - start) / 1e6 / count;
}

const siteCopy = mkdtempSync(path.join(tmpdir(), 'vl-bench-site-'));
cpSync(path.join(buildDir, 'devsuite/site'), siteCopy, { recursive: true });
const seedStart = process.hrtime.bigint();
const suite = await startDevsuite({
  seed: true,
  args: ['--site-dir', siteCopy, ...SIZES.flatMap((n) => ['--seed-folder', `${folderName(n)}=${n}`])],
});
console.log(
  `devsuite seeded ${SIZES.join(' and ')} nodes into its store and started in ${(Number(process.hrtime.bigint() - seedStart) / 1e9).toFixed(1)} s`,
);
try {
  const { access_token: token } = await passwordGrant();
  const auth = { Authorization: `Bearer ${token}` };
  const root = await (await fetch(`${API}/list`, { headers: auth })).json();
  for (const count of SIZES) {
    const folderId = root.items.find((n) => n.name === folderName(count)).id;
    const listUrl = `${API}/list?parent=${encodeURIComponent(folderId)}`;
    const listing = await (await fetch(listUrl, { headers: auth })).text();
    const parsed = JSON.parse(listing);
    if (parsed.items.length !== count) throw new Error(`listed ${parsed.items.length} nodes, not ${count}`);
    const bytes = Buffer.byteLength(listing);
    // The static twin has the same size and shape: the listing's own text.
    const staticPath = `/bench/listing-${count}.json`;
    mkdirSync(path.join(siteCopy, path.dirname(staticPath)), { recursive: true });
    writeFileSync(path.join(siteCopy, staticPath), listing);
    const staticUrl = new URL(staticPath, startUrl).href;

    // Warm both paths, then alternate rounds so that drift in the machine's load hits both alike.
    const requests = REQUESTS_PER_ROUND[count];
    await timeRequests(listUrl, auth, 2, bytes);
    await timeRequests(staticUrl, {}, 2, bytes);
    const listTimes = [];
    const staticTimes = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      listTimes.push(await timeRequests(listUrl, auth, requests, bytes));
      staticTimes.push(await timeRequests(staticUrl, {}, requests, bytes));
    }
    const list = median(listTimes);
    const stat = median(staticTimes);
    const range = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;
    console.log(`${count} nodes: response body ${(bytes / 1024).toFixed(0)} KiB of JSON`);
    console.log(
      `  listing ${list.toFixed(2)} ms per request (median of ${ROUNDS} rounds of ${requests}, ${range(listTimes)}), ` +
        `static file of the same size ${stat.toFixed(2)} ms (baseline, same run, ${range(staticTimes)}), ratio ${(list / stat).toFixed(2)}`,
    );
  }
} finally {
  await suite.stop();
  rmSync(siteCopy, { recursive: true, force: true });
}
