// Upload throughput of a 256 MiB file: the page's uploadFile in Chromium (a file chosen in a file
// input, sent in the chunks devsuite announces, digested and committed) beside curl sending the same
// chunks to the same devsuite in the same run (create, one curl for every chunk on one connection,
// sha256sum, commit). Prints both throughputs and their ratio, for the whole upload and for the chunk
// phase alone. devsuite needs the dev port, so as root the bench re-runs itself in a network namespace
// of its own.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { startDevsuite } = await import('../tests/support/devsuite.js');
const { passwordGrant } = await import('../tests/support/auth.js');
const { openDrivePage, pickFile, writeRandomFile } = await import('../tests/browser/drive_page.js');
const { announcedChunkBytes, curlUpload, splitFile } = await import('./curl_upload.js');

const SIZE = 256 * 1024 * 1024;
const ROUNDS = 2;

async function pageUpload(page) {
  const result = await page.evaluate(async () => {
    const start = performance.now();
    let chunksDone = 0;
    const node = await window.vl.upload.uploadFile(window.vlPicked, null, (p) => {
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
    const chunkBytes = announcedChunkBytes(tokens.access_token);
    const chunks = splitFile(file, dir, chunkBytes);

    browser = await launchChromium();
    const page = await openDrivePage(browser, { tokens });
    await pickFile(page, file);

    // Interleaved rounds, so that neither side alone enjoys a warmer disk or a quieter machine.
    const pageRuns = [];
    const curlRuns = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      pageRuns.push(await pageUpload(page));
      curlRuns.push(curlUpload(tokens.access_token, { file, chunks, size: SIZE, name: `curl-${round}.bin` }));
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
