// devsuite's folder listing at scale: GET /api/drive/v1/list of a folder holding 10,000 nodes, beside a
// static file of the same JSON size served by the same devsuite (from a copy of its site folder) in the
// same run. Prints the time per request of each and their ratio. devsuite needs the dev port, so as root
// the bench re-runs itself in a network namespace of its own.
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { driveRequest, fillFolder, runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { startDevsuite, buildDir } = await import('../tests/support/devsuite.js');
const { passwordGrant } = await import('../tests/support/auth.js');
const { profile, startUrl } = await import('../tests/support/paths.js');

const NODES = 10000;
const FILES = 1000; // the rest are folders; files go through the full upload protocol
const ROUNDS = 5;
const REQUESTS_PER_ROUND = 8;
const API = `${profile.VL_API_BASE}/drive/v1`;
const STATIC_PATH = '/bench/listing.json';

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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const siteCopy = mkdtempSync(path.join(tmpdir(), 'vl-bench-site-'));
cpSync(path.join(buildDir, 'devsuite/site'), siteCopy, { recursive: true });
const suite = await startDevsuite({ seed: true, args: ['--site-dir', siteCopy] });
try {
  const { access_token: token } = await passwordGrant();
  const folder = await driveRequest(
    API,
    token,
    'POST',
    '/folders',
    JSON.stringify({ name: 'Bench', parentId: null }),
  );
  const folderId = folder.node.id;
  const fillStart = process.hrtime.bigint();
  await fillFolder(API, token, folderId, {
    nodes: NODES,
    files: FILES,
    fileName: (i) => `note-${i}.txt`,
    folderName: (i) => `folder-${i}`,
  });
  const fillSeconds = Number(process.hrtime.bigint() - fillStart) / 1e9;

  const listUrl = `${API}/list?parent=${encodeURIComponent(folderId)}`;
  const auth = { Authorization: `Bearer ${token}` };
  const listing = await (await fetch(listUrl, { headers: auth })).text();
  const parsed = JSON.parse(listing);
  if (parsed.items.length !== NODES) throw new Error(`listed ${parsed.items.length} nodes, not ${NODES}`);
  const bytes = Buffer.byteLength(listing);
  // The static twin has the same size and shape: the listing's own text.
  mkdirSync(path.join(siteCopy, path.dirname(STATIC_PATH)), { recursive: true });
  writeFileSync(path.join(siteCopy, STATIC_PATH), listing);
  const staticUrl = new URL(STATIC_PATH, startUrl).href;

  // Warm both paths, then alternate rounds so that drift in the machine's load hits both alike.
  await timeRequests(listUrl, auth, 3, bytes);
  await timeRequests(staticUrl, {}, 3, bytes);
  const listTimes = [];
  const staticTimes = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    listTimes.push(await timeRequests(listUrl, auth, REQUESTS_PER_ROUND, bytes));
    staticTimes.push(await timeRequests(staticUrl, {}, REQUESTS_PER_ROUND, bytes));
  }
  const list = median(listTimes);
  const stat = median(staticTimes);
  console.log(
    `filled ${NODES} nodes (${FILES} files, ${NODES - FILES} folders) in ${fillSeconds.toFixed(1)} s`,
  );
  console.log(`response body: ${(bytes / 1024).toFixed(0)} KiB of JSON`);
  console.log(
    `listing of ${NODES} nodes: ${list.toFixed(2)} ms per request (median of ${ROUNDS} rounds of ${REQUESTS_PER_ROUND})`,
  );
  console.log(`static file of the same size: ${stat.toFixed(2)} ms per request (baseline, same run)`);
  console.log(`ratio listing / static: ${(list / stat).toFixed(2)}`);
} finally {
  await suite.stop();
  rmSync(siteCopy, { recursive: true, force: true });
}
