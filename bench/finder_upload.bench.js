// Upload throughput of a 256 MiB file dropped on the Finder of the signed-in desktop (drag events
// carrying the file, the Finder's upload queue, progress in the heading, the digest and the commit, until
// the "Uploaded" notice) beside curl sending the same file to the same devsuite in the same run (create,
// every chunk with `curl -T` on one connection, sha256sum, commit). It runs in Chromium and in the real
// host (WebKitGTK under Xvfb, the engine the product ships with), and prints both throughputs and their
// ratio for each; the goal is a ratio of at least 0.8. Every round prints its phases: the create, the
// chunks (until the service confirmed the last), the wait for the digest, the commit, and the notice.
// In the host it also prints the web process's resident memory at its peak during the round against
// the idle desktop before it (goal: at most two chunks more).
//
// The page is the built desktop as devsuite serves it, with no request interception in the browser:
// an intercepted request hands its whole body to the test driver, which would make every chunk cost
// what the driver's protocol costs rather than what the Finder costs.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { residentKiB, runInOwnNetwork, webProcessesBelow } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { startDevsuite } = await import('../tests/support/devsuite.js');
const { demoAccount, passwordGrant, recordFor, signInThroughForm } = await import('../tests/support/auth.js');
const { eventually, hostBinary } = await import('../tests/support/host.js');
const { startHostOnStartPage, stopHost } = await import('../tests/support/host_page.js');
const { scriptCall } = await import('../tests/browser/finder_drop.js');
const { startUrl } = await import('../tests/support/paths.js');
const { pickFile, writeRandomFile } = await import('../tests/browser/drive_page.js');
const { desktopReady } = await import('../tests/browser/desktop_page.js');
const { announcedChunkBytes, curlUpload, splitFile } = await import('./curl_upload.js');

const SIZE = 256 * 1024 * 1024;
const ROUNDS = 3;
const GOAL = 0.8;

const FINDER = '#wins .win:has(.f-items)';
const MEMORY_GOAL_CHUNKS = 2;

// Filled in by the host's rounds; the chunk size is devsuite's.
const memoryPeaks = [];
let chunkMiB = 32;

// Drops the picked file (window.vlPicked) on the item area's background of the Finder that `sel` finds
// and times it until the "Uploaded" notice. Runs in the page, in either engine.
function dropAndTime(sel) {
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
      // Each round stores another copy, which the service names "upload (1).bin" and so on.
      const text = document.getElementById('toast')?.firstChild?.textContent ?? '';
      if (text.startsWith('Uploaded upload')) {
        observer.disconnect();
        resolve(performance.now());
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  // The chunks go from workers, out of the page's own fetch log: the heading tells when the service
  // confirmed the last one.
  let allSent = null;
  const heading = document.querySelector(`${sel} .f-name`);
  const headingWatch = new MutationObserver(() => {
    if (allSent === null && heading.textContent.startsWith(`Uploading ${file.name} 100%`))
      allSent = performance.now();
  });
  headingWatch.observe(heading, { subtree: true, childList: true, characterData: true });
  const start = performance.now();
  for (const type of ['dragenter', 'dragover', 'drop']) {
    const init = { bubbles: true, cancelable: true, dataTransfer: data, clientX: x, clientY: y };
    target.dispatchEvent(new DragEvent(type, init));
  }
  return done.then((end) => {
    headingWatch.disconnect();
    const seconds = (end - start) / 1000;
    const log = window.vlFetchLog.splice(0);
    const create = log.find((e) => e.url.endsWith('/uploads'));
    const commit = log.find((e) => e.url.endsWith('/commit'));
    const phases = {
      create: Math.round(create.end - start),
      chunks: Math.round(allSent - create.end),
      digest: Math.round(commit.start - allSent),
      commit: Math.round(commit.end - commit.start),
      after: Math.round(end - commit.end),
    };
    return { seconds, phases };
  });
}

// The page logs when each of its own requests (the create and the commit) starts and ends, so that a
// round can report its phases.
function logFetchesInPage() {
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
}

// Resolves once the page has drawn two frames in a row and then been left alone for a moment: the
// Finder's first listing is drawn, and the first round does not pay for it (in the host that first
// frame alone takes the page's thread for over half a second).
function settledInPage() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  return frame()
    .then(frame)
    .then(() => new Promise((resolve) => setTimeout(resolve, 1000)))
    .then(() => true);
}

function addFileInputInPage() {
  const input = document.createElement('input');
  input.type = 'file';
  input.id = 'vl-bench-pick';
  document.body.append(input);
}

function uploadedFileListedInPage(sel) {
  return [...document.querySelectorAll(`${sel} .f-items [role="option"]`)].some((item) =>
    item.textContent.includes('upload'),
  );
}

// The next round's notice must be a new one.
function clearToastInPage() {
  document.getElementById('toast')?.replaceChildren();
}

function logPhases(engine, round) {
  console.log(`${engine} phases (ms): ${JSON.stringify(round.phases)}`);
}

// Chromium: the signed-in desktop with the main Finder open on My Drive, the file chosen through a file
// input. Returns one round's runner.
async function chromiumFinder(browser, file) {
  const page = await browser.newPage();
  await page.goto(startUrl);
  await signInThroughForm(page, demoAccount);
  await desktopReady(page);
  await page.locator('.dock-ul [data-id="finder"]').click();
  await page.locator(`${FINDER} .f-items [role="option"]`).first().waitFor();
  await page.evaluate(settledInPage);
  await pickFile(page, file);
  await page.evaluate(logFetchesInPage);
  return async () => {
    const round = await page.evaluate(dropAndTime, FINDER);
    logPhases('Chromium', round);
    // The batch ends with one reload of the listing.
    await page.waitForFunction(uploadedFileListedInPage, FINDER);
    await page.evaluate(clearToastInPage);
    return round.seconds;
  };
}

// The host: the same desktop in the real host window (WebKitGTK under Xvfb, driven by WebKitWebDriver),
// signed in with a stored session, the file chosen through a file input as WebDriver chooses files.
async function hostFinder(parts, file) {
  const session = await startHostOnStartPage(parts, { scriptTimeoutMs: 240000 });
  await session.execute('localStorage.setItem("vl-dash-session", arguments[0]);', [
    JSON.stringify(recordFor(await passwordGrant())),
  ]);
  await session.navigateTo(startUrl);
  const run = (fn, ...args) => session.execute(scriptCall(fn), args);
  await eventually(
    () => session.execute("return document.getElementById('live')?.textContent === 'Desktop ready';"),
    {
      what: 'the desktop',
      timeoutMs: 120000,
    },
  );
  await session.execute('document.querySelector(\'.dock-ul [data-id="finder"]\').click();');
  await eventually(
    () =>
      session.execute(
        `return !!document.querySelector(${JSON.stringify(`${FINDER} .f-items [role="option"]`)});`,
      ),
    {
      what: 'the Finder listing',
      timeoutMs: 120000,
    },
  );
  await run(addFileInputInPage);
  await session.chooseFiles('#vl-bench-pick', [file]);
  await run(settledInPage);
  await session.execute("window.vlPicked = document.getElementById('vl-bench-pick').files[0];");
  await run(logFetchesInPage);
  const web = webProcessesBelow(parts.driver.pid);
  return async () => {
    // The peak is counted from here: the kernel's high-water mark starts again at what is resident now.
    const idle = web.map((pid) => residentKiB(pid, 'VmRSS'));
    for (const pid of web) writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const round = await run(dropAndTime, FINDER);
    const peak = Math.max(...web.map((pid, i) => residentKiB(pid, 'VmHWM') - idle[i])) / 1024;
    memoryPeaks.push(peak);
    logPhases('host', round);
    console.log(
      `host web process: ${peak.toFixed(0)} MiB above the idle desktop at its peak (${(peak / chunkMiB).toFixed(1)} chunks)`,
    );
    await eventually(() => run(uploadedFileListedInPage, FINDER), {
      what: 'the reloaded listing',
      timeoutMs: 120000,
    });
    await run(clearToastInPage);
    return round.seconds;
  };
}

// Rounds of the Finder and of curl, interleaved so that neither side alone enjoys a warmer disk or a
// quieter machine; prints the best of each and their ratio.
async function compare(engine, finderRound, curlRound) {
  const finderRuns = [];
  const curlRuns = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    finderRuns.push(await finderRound());
    const run = curlRound(round);
    console.log(`curl (s): chunks ${run.chunks.toFixed(2)}, all ${run.total.toFixed(2)}`);
    curlRuns.push(run.total);
  }
  const mib = SIZE / (1024 * 1024);
  const finder = Math.min(...finderRuns);
  const curl = Math.min(...curlRuns);
  const rate = (s) => (mib / s).toFixed(0);
  const ratio = curl / finder;
  console.log(
    `${engine}: Finder drop ${finder.toFixed(2)} s (${rate(finder)} MiB/s), curl -T ${curl.toFixed(2)} s (${rate(curl)} MiB/s), best of ${ROUNDS}`,
  );
  console.log(
    `${engine}: ratio (Finder throughput / curl throughput): ${ratio.toFixed(2)} (goal ${GOAL}: ${ratio >= GOAL ? 'met' : 'missed'})`,
  );
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vl-bench-finder-upload-'));
  const parts = {};
  let browser;
  try {
    const file = path.join(dir, 'upload.bin');
    writeRandomFile(file, SIZE);
    parts.devsuite = await startDevsuite();
    const tokens = await passwordGrant();
    const chunkBytes = announcedChunkBytes(tokens.access_token);
    chunkMiB = chunkBytes / (1024 * 1024);
    const chunks = splitFile(file, dir, chunkBytes);
    console.log(`${SIZE / (1024 * 1024)} MiB in ${chunks.length} chunks`);
    const curlRound = (engine) => (round) =>
      curlUpload(tokens.access_token, { file, chunks, size: SIZE, name: `curl-${engine}-${round}.bin` });

    browser = await launchChromium();
    await compare('Chromium', await chromiumFinder(browser, file), curlRound('chromium'));
    await browser.close();
    browser = null;

    if (existsSync(hostBinary)) {
      await compare('host (WebKitGTK)', await hostFinder(parts, file), curlRound('host'));
      const worst = Math.max(...memoryPeaks);
      console.log(
        `host web process: at most ${worst.toFixed(0)} MiB (${(worst / chunkMiB).toFixed(1)} chunks of ${chunkMiB} MiB) above the idle desktop over ${ROUNDS} rounds, the first ${memoryPeaks[0].toFixed(0)} MiB (goal ${MEMORY_GOAL_CHUNKS} chunks: ${worst <= MEMORY_GOAL_CHUNKS * chunkMiB ? 'met' : 'missed'})`,
      );
    } else console.log('the host is not built: no WebKitGTK figures');
  } finally {
    await browser?.close();
    await stopHost(parts);
    await parts.devsuite?.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
