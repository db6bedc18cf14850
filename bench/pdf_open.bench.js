// Opening a 50-page PDF in the PDF Viewer until its first page is drawn, beside bare pdf.js fetching the
// same file and drawing the same first page at the same size in the same page and run. Both go through
// the real drive (devsuite) and the same pdf.js chunk. Prints both medians and their ratio.
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { passwordGrant, storeSession } = await import('../tests/support/auth.js');
const { makePdf } = await import('../tests/browser/pdf_fixture.js');
const { callInPage, startViewerSuite, viewerPageUrl } = await import('../tests/browser/viewers_page.js');

const PAGES = 50;
const ROUNDS = 9;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The viewer: from openViewer to the moment the second page's canvas is added, which happens right
// after the first page's drawing has finished.
function timeViewer(node) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    window.vl.viewers.openViewer(node, 'pdf').catch(reject);
    const record = window.vl.windows.listWindows().find((w) => w.id === `view-pdf-${node.id}`);
    const area = record.el.querySelector('.vw-c');
    const observer = new MutationObserver(() => {
      if (area.querySelectorAll('canvas').length >= 2) {
        observer.disconnect();
        const ms = performance.now() - start;
        record.close();
        resolve(ms);
      }
    });
    observer.observe(area, { childList: true });
  });
}

// Bare pdf.js: fetch, parse, draw page 1 into a canvas of the viewer's size.
async function timeBare([node, cssWidth]) {
  const start = performance.now();
  const blob = await window.vl.drive.driveApi.blob(node.id);
  const pdfjs = await window.vl.libs.loadPdfjs();
  const task = pdfjs.getDocument({ data: new Uint8Array(await blob.arrayBuffer()), isEvalSupported: false });
  const doc = await task.promise;
  const page = await doc.getPage(1);
  const base = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: (cssWidth / base.width) * devicePixelRatio });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  document.body.append(canvas);
  await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
  const ms = performance.now() - start;
  canvas.remove();
  await task.destroy();
  return ms;
}

const suite = await startViewerSuite({ extraModules: { libs: 'page/src/viewers/libs.js' } });
const browser = await launchChromium({ viewport: { width: 1280, height: 860 } });
try {
  const page = await browser.newPage();
  await storeSession(page, await passwordGrant());
  await page.goto(viewerPageUrl);
  await page.waitForFunction(() => window.vlReady === true);
  const pdf = makePdf(PAGES, { width: 612, height: 792 });
  const node = await callInPage(page, 'uploadFixture', {
    name: 'Fifty.pdf',
    type: 'application/pdf',
    base64: pdf.toString('base64'),
  });
  // The viewer's page width, as it measures it.
  await page.evaluate(timeViewer, node);
  const cssWidth = await page.evaluate((n) => {
    window.vl.viewers.openViewer(n, 'pdf');
    const area = window.vl.windows.listWindows().at(-1).el.querySelector('.vw-c');
    const width = Math.min(area.clientWidth - 32, 1000);
    window.vl.windows.listWindows().at(-1).close();
    return width;
  }, node);
  await page.evaluate(timeBare, [node, cssWidth]);
  const viewer = [];
  const bare = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    viewer.push(await page.evaluate(timeViewer, node));
    bare.push(await page.evaluate(timeBare, [node, cssWidth]));
  }
  const v = median(viewer);
  const b = median(bare);
  console.log(`PDF Viewer, ${PAGES}-page PDF to its first page drawn: median ${v.toFixed(1)} ms`);
  console.log(`bare pdf.js, the same page at the same size:        median ${b.toFixed(1)} ms`);
  console.log(`ratio viewer/bare: ${(v / b).toFixed(2)} (goal: under 1.3, and under 1000 ms)`);
} finally {
  await browser.close();
  await suite.stop();
}
