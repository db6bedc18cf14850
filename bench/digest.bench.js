// The upload digest of a 256 MiB file: the page's fileDigest in Chromium (a file chosen in a file input,
// read into memory and hashed by crypto.subtle) beside sha256sum of the same file, in the same run.
// Prints both times and their ratio. Needs no devsuite: the page is routed by the test browser itself.
import { mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium } from '../tests/support/chromium.js';
import { openDrivePage, pickFile, writeRandomFile } from '../tests/browser/drive_page.js';

const SIZE = 256 * 1024 * 1024;
const ROUNDS = 3;

function best(times) {
  return Math.min(...times);
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vl-bench-digest-'));
  let browser;
  try {
    const file = path.join(dir, 'digest.bin');
    writeRandomFile(file, SIZE);

    // The baseline reads the file from the page cache after its first round, as the browser does.
    const baseline = [];
    let expected = '';
    for (let i = 0; i < ROUNDS; i += 1) {
      const start = process.hrtime.bigint();
      expected = execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
      baseline.push(Number(process.hrtime.bigint() - start) / 1e6);
    }

    browser = await launchChromium();
    const page = await openDrivePage(browser);
    await pickFile(page, file);
    const measured = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      const { ms, digest } = await page.evaluate(async () => {
        const start = performance.now();
        const digest = await window.vl.upload.fileDigest(window.vlPicked);
        return { ms: performance.now() - start, digest };
      });
      if (digest !== expected) throw new Error(`fileDigest gave ${digest}, sha256sum ${expected}`);
      measured.push(ms);
    }

    const mib = SIZE / (1024 * 1024);
    const page256 = best(measured);
    const base256 = best(baseline);
    console.log(
      `fileDigest, ${mib} MiB in Chromium: ${page256.toFixed(0)} ms (${((mib * 1000) / page256).toFixed(0)} MiB/s), best of ${ROUNDS}`,
    );
    console.log(
      `sha256sum,  ${mib} MiB:             ${base256.toFixed(0)} ms (${((mib * 1000) / base256).toFixed(0)} MiB/s), best of ${ROUNDS}`,
    );
    console.log(`ratio (fileDigest time / sha256sum time): ${(page256 / base256).toFixed(2)}`);
  } finally {
    await browser?.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
