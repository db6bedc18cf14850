// Upload throughput of a 256 MiB file: the page's uploadFile in Chromium (a file chosen in a file
// input, sent in the chunks devsuite announces, digested and committed) beside curl sending the same
// chunks to the same devsuite in the same run (create, one curl for every chunk on one connection,
// sha256sum, commit). Prints both throughputs and their ratio, for the whole upload and for the chunk
// phase alone. devsuite needs the dev port, so as root the bench re-runs itself in a network namespace
// of its own.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { startDevsuite } = await import('../tests/support/devsuite.js');
const { passwordGrant } = await import('../tests/support/auth.js');
const { profile } = await import('../tests/support/paths.js');
const { openDrivePage, pickFile, writeRandomFile } = await import('../tests/browser/drive_page.js');

const SIZE = 256 * 1024 * 1024;
const ROUNDS = 2;
const API = `${profile.VL_API_BASE}/drive/v1`;

function curl(args) {
  return execFileSync('curl', ['-sS', '--fail', ...args], { encoding: 'utf8', maxBuffer: 16 * 1024 * 1024 });
}

function seconds(since) {
  return Number(process.hrtime.bigint() - since) / 1e9;
}

// Cuts the file into the chunk files curl sends; done before timing, like the browser's file on disk.
function splitFile(file, dir, chunkBytes) {
  const names = [];
  const fd = openSync(file, 'r');
  const buffer = Buffer.alloc(chunkBytes);
  try {
    for (let i = 0; ; i += 1) {
      const n = readSync(fd, buffer, 0, chunkBytes, null);
      if (n === 0 && i > 0) break;
      const name = path.join(dir, `chunk-${i}`);
      const out = openSync(name, 'w');
      writeSync(out, buffer, 0, n);
      closeSync(out);
      names.push(name);
      if (n < chunkBytes) break;
    }
  } finally {
    closeSync(fd);
  }
  return names;
}

function curlCreate(token, name) {
  const body = {
    parentId: null,
    name,
    size: SIZE,
    mime: null,
    device: 'Velmora Desktop',
    onConflict: 'copy',
  };
  const out = curl([
    '-X',
    'POST',
    '-H',
    `Authorization: Bearer ${token}`,
    '-H',
    'Content-Type: application/json',
    '--data',
    JSON.stringify(body),
    `${API}/uploads`,
  ]);
  return JSON.parse(out);
}

// One round of the baseline; returns the whole time and the chunk phase's time in seconds.
function curlUpload(token, file, chunks, round) {
  const start = process.hrtime.bigint();
  const { id } = curlCreate(token, `curl-${round}.bin`);
  const chunkStart = process.hrtime.bigint();
  const pairs = chunks.flatMap((c, i) => ['-T', c, `${API}/uploads/${id}/chunks/${i}`]);
  curl(['-H', `Authorization: Bearer ${token}`, '-H', 'Content-Type: application/octet-stream', ...pairs]);
  const chunkSeconds = seconds(chunkStart);
  const sha256 = execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
  const committed = JSON.parse(
    curl([
      '-X',
      'POST',
      '-H',
      `Authorization: Bearer ${token}`,
      '-H',
      'Content-Type: application/json',
      '--data',
      JSON.stringify({ sha256 }),
      `${API}/uploads/${id}/commit`,
    ]),
  );
  if (committed.node?.size !== SIZE) throw new Error(`curl upload stored ${JSON.stringify(committed)}`);
  return { total: seconds(start), chunks: chunkSeconds };
}

async function pageUpload(page) {
  const result = await page.evaluate(async () => {
    const start = performance.now();
    let chunksDone = 0;
    const node = await window.vl.drive.uploadFile(window.vlPicked, null, (p) => {
      if (p === 1) chunksDone = performance.now();
    });
    return { node, total: (performance.now() - start) / 1000, chunks: (chunksDone - start) / 1000 };
  });
  if (result.node?.size !== SIZE) throw new Error(`page upload stored ${JSON.stringify(result.node)}`);
  return result;
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vl-bench-upload-'));
  let devsuite;
  let browser;
  try {
    const file = path.join(dir, 'upload.bin');
    writeRandomFile(file, SIZE);
    devsuite = await startDevsuite();
    const tokens = await passwordGrant();
    const probe = curlCreate(tokens.access_token, 'probe.bin');
    const chunkBytes =
      Number.isSafeInteger(probe.chunkBytes) && probe.chunkBytes > 0 ? probe.chunkBytes : 8388608;
    const chunks = splitFile(file, dir, chunkBytes);

    browser = await launchChromium();
    const page = await openDrivePage(browser, { tokens });
    await pickFile(page, file);

    // Interleaved rounds, so that neither side alone enjoys a warmer disk or a quieter machine.
    const pageRuns = [];
    const curlRuns = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      pageRuns.push(await pageUpload(page));
      curlRuns.push(curlUpload(tokens.access_token, file, chunks, round));
    }

    const mib = SIZE / (1024 * 1024);
    const bestOf = (runs, key) => Math.min(...runs.map((r) => r[key]));
    const rate = (s) => (mib / s).toFixed(0);
    const pageTotal = bestOf(pageRuns, 'total');
    const curlTotal = bestOf(curlRuns, 'total');
    const pageChunks = bestOf(pageRuns, 'chunks');
    const curlChunks = bestOf(curlRuns, 'chunks');
    console.log(`${mib} MiB in ${chunks.length} chunks of ${chunkBytes} bytes, best of ${ROUNDS}`);
    console.log(
      `uploadFile in Chromium: ${pageTotal.toFixed(2)} s (${rate(pageTotal)} MiB/s); chunks alone ${pageChunks.toFixed(2)} s (${rate(pageChunks)} MiB/s)`,
    );
    console.log(
      `curl:                   ${curlTotal.toFixed(2)} s (${rate(curlTotal)} MiB/s); chunks alone ${curlChunks.toFixed(2)} s (${rate(curlChunks)} MiB/s)`,
    );
    console.log(
      `ratio (page throughput / curl throughput): whole upload ${(curlTotal / pageTotal).toFixed(2)}, chunks ${(curlChunks / pageChunks).toFixed(2)}`,
    );
  } finally {
    await browser?.close();
    await devsuite?.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
