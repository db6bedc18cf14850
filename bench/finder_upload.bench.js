// Upload throughput of a 256 MiB file dropped on the Finder of the signed-in desktop in Chromium (drag
// events carrying the file, the Finder's upload queue, progress in the heading, the digest and the
// commit, until the "Uploaded" notice) beside curl sending the same file to the same devsuite in the same
// run (create, every chunk with `curl -T` on one connection, sha256sum, commit). Prints both throughputs
// and their ratio; the goal is a ratio of at least 0.8.
//
// The page is the built desktop as devsuite serves it, with no request interception in the browser:
// an intercepted request hands its whole body to the test driver, which would make every chunk cost
// what the driver's protocol costs rather than what the Finder costs.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { startDevsuite } = await import('../tests/support/devsuite.js');
const { demoAccount, passwordGrant, signInThroughForm } = await import('../tests/support/auth.js');
const { startUrl } = await import('../tests/support/paths.js');
const { pickFile, writeRandomFile } = await import('../tests/browser/drive_page.js');
const { desktopReady } = await import('../tests/browser/desktop_page.js');
const { announcedChunkBytes, curlUpload, splitFile } = await import('./curl_upload.js');

const SIZE = 256 * 1024 * 1024;
const ROUNDS = 2;
const GOAL = 0.8;

const FINDER = '#wins .win:has(.f-items)';

// The signed-in desktop with the main Finder open on My Drive.
async function openDesktopFinder(browser) {
  const page = await browser.newPage();
  await page.goto(startUrl);
  await signInThroughForm(page, demoAccount);
  await desktopReady(page);
  await page.locator('.dock-ul [data-id="finder"]').click();
  await page.locator(`${FINDER} .f-items [role="option"]`).first().waitFor();
  return page;
}

// Drops the picked file on the item area's background and times it until the "Uploaded" notice.
async function finderUpload(page) {
  const secondsTaken = await page.evaluate(async (sel) => {
    const file = window.vlPicked;
    const area = document.querySelector(`${sel} .f-items`);
    const box = area.getBoundingClientRect();
    const x = box.right - 8;
    const y = box.bottom - 8;
    const target = document.elementFromPoint(x, y);
    const data = new DataTransfer();
    data.items.add(file);
    const done = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (document.getElementById('toast')?.firstChild?.textContent === `Uploaded ${file.name}`) {
          observer.disconnect();
          resolve(performance.now());
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const start = performance.now();
    for (const type of ['dragenter', 'dragover', 'drop']) {
      const init = { bubbles: true, cancelable: true, dataTransfer: data, clientX: x, clientY: y };
      target.dispatchEvent(new DragEvent(type, init));
    }
    const end = await done;
    if (window.vlBreakdown) {
      const log = window.vlFetchLog.splice(0);
      const chunks = log.filter((e) => e.url.includes('/chunks/'));
      const commit = log.find((e) => e.url.endsWith('/commit'));
      console.log(JSON.stringify({
        first: Math.round(chunks[0].start - start),
        chunks: Math.round(chunks.at(-1).end - chunks[0].start),
        digest: Math.round(commit.start - chunks.at(-1).end),
        commit: Math.round(commit.end - commit.start),
        after: Math.round(end - commit.end),
      }));
    }
    return (end - start) / 1000;
  }, FINDER);
  // The batch ends with one reload of the listing.
  await page.locator(`${FINDER} .f-items [role="option"]`).filter({ hasText: 'upload' }).first().waitFor();
  // The next round's notice must be a new one.
  await page.evaluate(() => document.getElementById('toast')?.replaceChildren());
  return secondsTaken;
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vl-bench-finder-upload-'));
  let devsuite;
  let browser;
  try {
    const file = path.join(dir, 'upload.bin');
    writeRandomFile(file, SIZE);
    devsuite = await startDevsuite();
    const tokens = await passwordGrant();
    const chunks = splitFile(file, dir, announcedChunkBytes(tokens.access_token));

    browser = await launchChromium();
    const page = await openDesktopFinder(browser);
    await pickFile(page, file);
    if (process.env.VL_BENCH_BREAKDOWN) {
      page.on('console', (m) => console.log('breakdown (ms):', m.text()));
      await page.evaluate(() => {
        window.vlBreakdown = true;
        window.vlFetchLog = [];
        const original = window.fetch;
        window.fetch = async (input, init) => {
          const entry = { url: String(input?.url ?? input), start: performance.now() };
          try {
            return await original(input, init);
          } finally {
            entry.end = performance.now();
            window.vlFetchLog.push(entry);
          }
        };
      });
    }

    // Interleaved rounds, so that neither side alone enjoys a warmer disk or a quieter machine.
    const finderRuns = [];
    const curlRuns = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      finderRuns.push(await finderUpload(page));
      const run = curlUpload(tokens.access_token, { file, chunks, size: SIZE, name: `curl-${round}.bin` });
      if (process.env.VL_BENCH_BREAKDOWN) console.log(`curl (s): chunks ${run.chunks.toFixed(2)}, all ${run.total.toFixed(2)}`);
      curlRuns.push(run.total);
    }

    const mib = SIZE / (1024 * 1024);
    const finder = Math.min(...finderRuns);
    const curl = Math.min(...curlRuns);
    const rate = (s) => (mib / s).toFixed(0);
    const ratio = curl / finder;
    console.log(`${mib} MiB in ${chunks.length} chunks, best of ${ROUNDS}`);
    console.log(`Finder drop in Chromium: ${finder.toFixed(2)} s (${rate(finder)} MiB/s)`);
    console.log(`curl -T:                 ${curl.toFixed(2)} s (${rate(curl)} MiB/s)`);
    console.log(
      `ratio (Finder throughput / curl throughput): ${ratio.toFixed(2)} (goal ${GOAL}: ${ratio >= GOAL ? 'met' : 'missed'})`,
    );
  } finally {
    await browser?.close();
    await devsuite?.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
