// Builds the desktop-primitives harness page (tests/harness) with Vite into a temporary folder and
// serves it on a free loopback port. It needs no devsuite and never touches the dev port.
import { build } from 'vite';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot } from './paths.js';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// Extra pages the tests serve beside the harness (an app frame's document, for instance).
function serve(root, extraPages) {
  return createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (extraPages[urlPath] !== undefined) {
      res.writeHead(200, { 'content-type': types['.html'] });
      res.end(extraPages[urlPath]);
      return;
    }
    const file = path.join(root, urlPath === '/' ? 'index.html' : urlPath);
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
}

export async function startHarness({ extraPages = {} } = {}) {
  const outDir = mkdtempSync(path.join(tmpdir(), 'vl-harness-'));
  await build({
    configFile: false,
    root: path.join(repoRoot, 'tests/harness'),
    base: '/',
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, minify: false },
  });
  const server = serve(outDir, extraPages);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    origin: `http://127.0.0.1:${port}`,
    async close() {
      await new Promise((resolve) => server.close(resolve));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

// Opens the harness in a fresh page and waits for its modules.
// beforeGoto runs on the fresh page before it loads (to install Playwright's clock, for instance).
export async function openHarness(browser, harness, viewport, { beforeGoto } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (beforeGoto) await beforeGoto(page);
  await page.goto(harness.url);
  await page.waitForFunction(() => window.vl?.ready === true);
  return page;
}

// The on-screen rectangle of the first element matching the selector, in CSS pixels.
export async function rectOf(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
  });
}

// Presses the primary button at (x, y), moves in a few steps to (x + dx, y + dy) and releases there.
export async function dragBy(page, x, y, dx, dy, { beforeRelease } = {}) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  if (beforeRelease) await beforeRelease();
  await page.mouse.up();
}
