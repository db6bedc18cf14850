// The Office viewers in Chromium, each beside a baseline measured in the same page and run, and the
// long workbook in the real host too.
// - A workbook of about 5 MB: reading it in the viewer's worker, the whole viewer to the first sheet
//   shown (its first rows) and to that sheet drawn whole, beside SheetJS reading the same bytes on the
//   page's main thread; with the longest main-thread task seen meanwhile: a task of script (the Long
//   Tasks API) or the drawing of a frame (the rendering part of a long animation frame), whichever is
//   longer; only those over 50 ms are reported, "none" means every one was shorter. While the rest of
//   the sheet is drawn, the longest gap between animation frames and the gaps over 50 ms are reported
//   too, in both engines (WebKit has no Long Tasks API). The viewer's area is laid out as in the
//   product: its style sheet, and a scrolling area of a window's size.
// - A 40-slide deck with a picture on every slide: renderPptx to every slide drawn and laid out, beside
//   the unavoidable part (JSZip reading each slide part and picture, the XML parsed).
// Chromium's page is served through Playwright routing; the host's is the viewer page of the test
// suite, served by devsuite. As root the bench runs in a network namespace of its own so that nothing
// it does meets other work on the dev port.
import * as XLSX from 'xlsx';
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { openModulePage, routeModulePage } = await import('../tests/support/auth.js');
const { loadDeck, pictureXml, shapeXml, slideXml } = await import('../page/tests/support/pptx_deck.js');
const { openInHost, startHostOnStartPage, stopHost } = await import('../tests/support/host_page.js');
const { startViewerSuite, viewerPageUrl } = await import('../tests/browser/viewers_page.js');

// A 5 MB workbook is shown as one table of about half a million cells, so it is measured once a run.
const WORKBOOK_ROUNDS = 1;
const ROUNDS = 3;
const SLIDES = 40;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// About 5 MB of xlsx: numbers and short distinct texts, as an exported ledger holds.
function bigWorkbook() {
  const rows = [['Date', 'Account', 'Description', 'Debit', 'Credit', 'Balance', 'Ref', 'Note']];
  let balance = 0;
  for (let i = 0; i < Number(process.env.VL_BENCH_ROWS ?? 36000); i += 1) {
    const amount = ((i * 7919) % 100000) / 100;
    balance += i % 2 ? amount : -amount;
    rows.push([
      45000 + (i % 365),
      `ACC-${i % 977}`,
      `Line item ${i} ${'xyz'.repeat(i % 5)}`,
      amount,
      i % 3,
      balance,
      `R${i}`,
      `n${i * 31}`,
    ]);
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'Ledger');
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Summary'], ['Total', balance]]), 'Summary');
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx', compression: true }));
}

async function bigDeck() {
  // A picture of about 60 KB per slide (incompressible bytes stand in for a photo).
  const picture = new Uint8Array(60000).map((_, i) => (i * 2654435761) >>> 24);
  const media = {};
  const slides = [];
  for (let i = 0; i < SLIDES; i += 1) {
    media[`ppt/media/image${i + 1}.png`] = picture;
    const tree =
      pictureXml({ frame: [6096000, 1500000, 5000000, 4000000] }) +
      shapeXml({
        ph: 'title',
        paragraphs: [{ runs: [{ text: `Slide ${i + 1}: quarterly results`, b: '1' }] }],
      }) +
      shapeXml({
        frame: [600000, 1500000, 5000000, 4500000],
        paragraphs: Array.from({ length: 6 }, (_, j) => ({
          runs: [{ text: `Point ${j + 1} of slide ${i + 1}`, sz: 2000 }],
        })),
      });
    slides.push({
      xml: slideXml(tree, { background: 'f4efe9' }),
      rels: [['rIdImg', `../media/image${i + 1}.png`]],
    });
  }
  const zip = await loadDeck({ slides, media });
  return zip.generateAsync({ type: 'uint8array' });
}

const modules = {
  workbook: 'page/src/viewers/workbook.js',
  reader: 'page/src/viewers/workbook_reader.js',
  slides: 'page/src/slides.js',
  jszip: 'node_modules/jszip/lib/index.js',
  xlsx: 'node_modules/xlsx/xlsx.mjs',
};

// Runs in the page, in either engine (window.vl holds the xlsx, reader and workbook modules): SheetJS
// reading the bytes on the main thread, the viewer's worker reading them, and the viewer to its first
// rows and to every row. While the rest is drawn, the gaps between animation frames are recorded in
// both engines (a gap over 50 ms is a main-thread task or a frame's drawing that long), and where the
// engine has them, long tasks and the rendering of long animation frames.
async function workbookRun({ data, rounds }) {
  const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  // A long task, or the rendering of a long animation frame, as [start, duration].
  const longTasks = [];
  const types = PerformanceObserver.supportedEntryTypes ?? [];
  if (types.includes('longtask')) {
    new PerformanceObserver((list) =>
      longTasks.push(...list.getEntries().map((t) => ({ startTime: t.startTime, duration: t.duration }))),
    ).observe({ type: 'longtask' });
  }
  if (types.includes('long-animation-frame')) {
    new PerformanceObserver((list) => {
      for (const frame of list.getEntries()) {
        if (!frame.renderStart) continue;
        const duration = frame.startTime + frame.duration - frame.renderStart;
        if (duration > 50) longTasks.push({ startTime: frame.renderStart, duration });
      }
    }).observe({ type: 'long-animation-frame' });
  }
  const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const longestIn = (start, end) =>
    Math.max(
      0,
      ...longTasks
        .filter((t) => t.startTime < end && t.startTime + t.duration > start)
        .map((t) => t.duration),
    );
  // The gaps between animation frames until `until` settles.
  const frameGaps = async (until) => {
    const gaps = [];
    let running = true;
    let last = null;
    const tick = (now) => {
      if (last !== null) gaps.push(now - last);
      last = now;
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    await until;
    running = false;
    return gaps;
  };
  const out = {
    mainRead: [],
    mainLongest: [],
    workerRead: [],
    workerLongest: [],
    shown: [],
    shownLongest: [],
    whole: [],
    wholeLongest: [],
    longestGap: [],
    gapsOver50: [],
    frames: [],
    rows: 0,
  };
  for (let r = 0; r < rounds; r += 1) {
    await settle();
    let start = performance.now();
    window.vl.xlsx.read(content.slice().buffer, { type: 'array' });
    let end = performance.now();
    await settle();
    out.mainRead.push(end - start);
    out.mainLongest.push(longestIn(start, end));

    start = performance.now();
    const book = await window.vl.reader.openWorkbookInWorker(content.slice().buffer);
    end = performance.now();
    book.close();
    await settle();
    out.workerRead.push(end - start);
    out.workerLongest.push(longestIn(start, end));
    // The workbook SheetJS read on this thread is garbage now; where the bench can, it is collected
    // here, so that its collection is not counted as the viewer's.
    await window.vlCollectGarbage?.();

    const area = document.createElement('div');
    area.className = 'vw-c';
    area.style.cssText = 'width:978px;height:560px;overflow:auto';
    document.body.append(area);
    const controller = new AbortController();
    start = performance.now();
    const view = await window.vl.workbook.renderWorkbook(content, area, { signal: controller.signal });
    area.offsetHeight;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    end = performance.now();
    out.shown.push(end - start);
    out.shownLongest.push(longestIn(start, end));
    const gaps = await frameGaps(view.drawn);
    area.offsetHeight;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const whole = performance.now();
    out.whole.push(whole - start);
    out.wholeLongest.push(longestIn(end, whole));
    out.longestGap.push(Math.max(0, ...gaps));
    out.gapsOver50.push(gaps.filter((gap) => gap > 50).length);
    out.frames.push(gaps.length);
    out.rows = area.querySelectorAll('.vw-sheet tr').length;
    controller.abort();
    area.remove();
    await settle();
  }
  return out;
}

const workbookArgs = (bytes) => ({ data: Buffer.from(bytes).toString('base64'), rounds: WORKBOOK_ROUNDS });

// The sheet drawn once more under the engine's own trace, which tells what a long task was doing: the
// tasks of the page's main thread over 50 ms while the rest is drawn, the longest of them, and the
// longest that holds no garbage collection of the script heap (a collection traces the whole document,
// which grows with the sheet).
async function traceWholeDraw(browser, page, bytes) {
  const cdp = await browser.context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (event) => events.push(...event.value));
  await page.evaluate(async (data) => {
    const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const area = document.createElement('div');
    area.className = 'vw-c';
    area.style.cssText = 'width:978px;height:560px;overflow:auto';
    document.body.append(area);
    window.__traced = { area, view: await window.vl.workbook.renderWorkbook(content, area) };
  }, Buffer.from(bytes).toString('base64'));
  await cdp.send('Tracing.start', {
    categories: 'toplevel,disabled-by-default-v8.gc',
    transferMode: 'ReportEvents',
  });
  await page.evaluate(() => window.__traced.view.drawn);
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await complete;
  await page.evaluate(() => window.__traced.area.remove());
  const mains = new Set(
    events
      .filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
      .map((e) => `${e.pid}:${e.tid}`),
  );
  const onMain = events.filter((e) => mains.has(`${e.pid}:${e.tid}`) && e.dur);
  const tasks = onMain.filter((e) => e.name === 'ThreadControllerImpl::RunTask' && e.dur > 50000);
  const collects = (task) =>
    onMain.some(
      (e) =>
        e.pid === task.pid &&
        e.tid === task.tid &&
        /^(MajorGC|MinorGC|V8\.GC)/.test(e.name) &&
        e.ts >= task.ts &&
        e.ts < task.ts + task.dur &&
        e.dur > 5000,
    );
  const plain = tasks.filter((task) => !collects(task));
  const ms = (list) => Math.max(0, ...list.map((task) => task.dur / 1000));
  return {
    long: tasks.length,
    collecting: tasks.length - plain.length,
    longest: ms(tasks),
    longestPlain: ms(plain),
  };
}

async function measureDeck(page, bytes) {
  return page.evaluate(
    async ({ data, rounds }) => {
      const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const JSZip = window.vl.jszip.default ?? window.vl.jszip;
      const out = { drawn: [], baseline: [] };
      for (let r = 0; r < rounds; r += 1) {
        let start = performance.now();
        const plain = await JSZip.loadAsync(content);
        for (const [path, entry] of Object.entries(plain.files)) {
          if (path.endsWith('.xml') || path.endsWith('.rels')) {
            new DOMParser().parseFromString(await entry.async('text'), 'application/xml');
          } else if (!entry.dir) {
            await entry.async('base64');
          }
        }
        out.baseline.push(performance.now() - start);

        const area = document.createElement('div');
        area.className = 'viewer v-document';
        area.style.width = '978px';
        document.body.append(area);
        start = performance.now();
        await window.vl.slides.renderPptx(await JSZip.loadAsync(content), area);
        area.offsetHeight;
        await new Promise((resolve) => requestAnimationFrame(resolve));
        out.drawn.push(performance.now() - start);
        if (area.querySelectorAll('.slide').length !== 40) throw new Error('not every slide was drawn');
        area.remove();
      }
      return out;
    },
    { data: Buffer.from(bytes).toString('base64'), rounds: ROUNDS },
  );
}

const longest = (ms) => (ms > 0 ? `${ms.toFixed(0)} ms` : 'none over 50 ms');

// The workbook's figures of one engine; the longest task is the Long Tasks API's (Chromium only), the
// frame gaps are both engines'.
function reportWorkbook(engine, workbook, wb) {
  const mb = (workbook.length / 1e6).toFixed(1);
  const mainRead = median(wb.mainRead);
  const workerRead = median(wb.workerRead);
  const tasks = (ms) => (engine === 'chromium' ? `longest task ${longest(ms)}` : 'no Long Tasks API');
  console.log(
    `${engine} workbook ${mb} MB: read in the worker ${workerRead.toFixed(0)} ms, SheetJS on the main thread ${mainRead.toFixed(0)} ms (baseline, same run), ratio ${(workerRead / mainRead).toFixed(2)}`,
  );
  if (engine === 'chromium') {
    console.log(
      `${engine} workbook ${mb} MB: longest main-thread task while reading ${longest(median(wb.workerLongest))}, reading on the main thread ${longest(median(wb.mainLongest))} (baseline, same run)`,
    );
  }
  const shown = median(wb.shown);
  console.log(
    `${engine} workbook ${mb} MB: first sheet shown ${shown.toFixed(0)} ms (${tasks(median(wb.shownLongest))}, reading, sanitising and drawing its first rows included), ratio to the main-thread read ${(shown / mainRead).toFixed(2)}`,
  );
  const whole = median(wb.whole);
  console.log(
    `${engine} workbook ${mb} MB: its ${wb.rows} rows drawn ${whole.toFixed(0)} ms, ratio to the main-thread read ${(whole / mainRead).toFixed(2)}; after the first rows: ${tasks(median(wb.wholeLongest))}, longest gap between frames ${median(wb.longestGap).toFixed(0)} ms, ${median(wb.gapsOver50)} of ${median(wb.frames)} gaps over 50 ms`,
  );
}

// The same workbook in the real host (WebKitGTK): the viewer page of the test suite, served by devsuite
// from a copy of the built site, in the host's window under a display of its own.
async function measureHostWorkbook(workbook) {
  const suite = await startViewerSuite({
    extraModules: { workbook: modules.workbook, reader: modules.reader, xlsx: modules.xlsx },
  });
  const parts = {};
  try {
    const session = await startHostOnStartPage(parts, { scriptTimeoutMs: 600000 });
    await openInHost(session, viewerPageUrl, {
      ready: 'return window.vlReady === true;',
      what: 'the viewer page',
    });
    const result = await session.executeAsync(
      `const [arg, done] = arguments;
       (${workbookRun})(arg).then((value) => done({ value }), (error) => done({ error: String(error?.stack ?? error) }));`,
      [workbookArgs(workbook)],
    );
    if (result.error) throw new Error(result.error);
    return result.value;
  } finally {
    await stopHost(parts);
    await suite.stop();
  }
}

async function main() {
  const workbook = bigWorkbook();
  const deck = await bigDeck();
  const browser = await launchChromium();
  try {
    await routeModulePage(browser.context, { modules, boot: false });
    const page = await browser.newPage();
    await openModulePage(page);
    const cdp = await browser.context.newCDPSession(page);
    await page.exposeFunction('vlCollectGarbage', () => cdp.send('HeapProfiler.collectGarbage'));
    await page.addStyleTag({ path: 'page/styles/viewers.css' });
    const wb = await page.evaluate(workbookRun, workbookArgs(workbook));
    reportWorkbook('chromium', workbook, wb);
    const traced = await traceWholeDraw(browser, page, workbook);
    console.log(
      `chromium workbook ${(workbook.length / 1e6).toFixed(1)} MB, traced while its rest is drawn: ${traced.long} main-thread tasks over 50 ms, ${traced.collecting} of them holding a garbage collection; longest ${longest(traced.longest)}, longest without a collection ${longest(traced.longestPlain)}`,
    );
    const dk = await measureDeck(page, deck);
    const drawn = median(dk.drawn);
    const base = median(dk.baseline);
    console.log(
      `chromium deck of ${SLIDES} slides (${(deck.length / 1e6).toFixed(1)} MB): all slides drawn ${drawn.toFixed(0)} ms, reading and parsing its parts ${base.toFixed(0)} ms (baseline, same run), ratio ${(drawn / base).toFixed(2)}`,
    );
  } finally {
    await browser.close();
  }
  reportWorkbook('host', workbook, await measureHostWorkbook(workbook));
}

await main();
