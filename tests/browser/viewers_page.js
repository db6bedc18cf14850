// A page of the suite site's own origin that carries the product's viewer, window, drive and session
// modules (the same sources as the product), for the viewer tests in Chromium and in the real host.
// It is built by Vite into a copy of the built suite site, under /desktop/__viewers/, and devsuite serves
// that copy: both engines load it from the real site, with the real drive behind it.
//
// The in-page helpers below are plain functions that run in the page. Chromium takes them through
// page.evaluate; WebDriver takes their source through inPageScript().
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, startDevsuite } from '../support/devsuite.js';
import { repoRoot, startUrl } from '../support/paths.js';

export const viewerPagePath = '/desktop/__viewers/';
export const viewerPageUrl = new URL(viewerPagePath, startUrl).href;

const modules = {
  session: 'page/src/session.js',
  drive: 'page/src/drive.js',
  windows: 'page/src/windows.js',
  viewers: 'page/src/viewers.js',
  toast: 'page/src/toast.js',
};

async function buildViewerPage(outDir, modules) {
  const { build } = await import('vite');
  const { pageDefines } = await import('../../page/build/profile.js');
  const root = mkdtempSync(path.join(tmpdir(), 'vl-viewers-src-'));
  try {
    const imports = Object.entries(modules)
      .map(([name, file]) => `import * as ${name} from ${JSON.stringify(path.join(repoRoot, file))};`)
      .join('\n');
    writeFileSync(
      path.join(root, 'entry.js'),
      `import ${JSON.stringify(path.join(repoRoot, 'page/styles/desktop.css'))};\n${imports}\n` +
        `session.loadSession();\nwindow.vl = { ${Object.keys(modules).join(', ')} };\nwindow.vlReady = true;\n`,
    );
    writeFileSync(
      path.join(root, 'index.html'),
      `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Viewers</title>
<script type="module" src="./entry.js"></script></head>
<body><main id="desk" class="desk" aria-label="Desktop"><h1 class="sr">Viewers</h1><div id="wins"></div></main>
<div id="live" class="sr" aria-live="polite"></div></body></html>`,
    );
    await build({
      configFile: false,
      root,
      base: viewerPagePath,
      logLevel: 'warn',
      define: pageDefines(),
      build: {
        outDir,
        emptyOutDir: true,
        assetsDir: 'app',
        modulePreload: { polyfill: false },
        rollupOptions: {
          output: { entryFileNames: 'app/[name]-[hash].js', chunkFileNames: 'app/[name]-[hash].js' },
        },
      },
    });
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

// Starts devsuite (seeded) on a copy of the built site that also holds the viewer page. `extraModules`
// adds modules to window.vl (name -> file from the repository root).
export async function startViewerSuite({ extraModules = {} } = {}) {
  const siteDir = mkdtempSync(path.join(tmpdir(), 'vl-viewers-site-'));
  cpSync(path.join(buildDir, 'devsuite/site'), siteDir, { recursive: true });
  await buildViewerPage(path.join(siteDir, viewerPagePath), { ...modules, ...extraModules });
  let devsuite;
  const start = async () => {
    devsuite = await startDevsuite({ args: ['--site-dir', siteDir] });
    return devsuite;
  };
  await start();
  return {
    devsuite: () => devsuite,
    async stopDevsuite() {
      await devsuite?.stop();
      devsuite = null;
    },
    async stop() {
      await devsuite?.stop();
      rmSync(siteDir, { recursive: true, force: true });
    },
  };
}

// ---- In-page helpers (each runs inside the viewer page) -----------------------------------------

// Counts the object URLs the page makes and revokes from now on.
export function countObjectUrls() {
  if (window.vlUrls) return;
  const made = new Set();
  const counts = { made: 0, revoked: 0 };
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = create(blob);
    made.add(url);
    counts.made += 1;
    return url;
  };
  URL.revokeObjectURL = (url) => {
    if (made.delete(url)) counts.revoked += 1;
    revoke(url);
  };
  window.vlUrls = counts;
}

// Uploads a file made in the page (text, or base64 bytes) to the top level; resolves to its node.
export async function uploadFixture({ name, type, text, base64 }) {
  const body = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : text;
  return window.vl.drive.uploadFile(new File([body], name, { type }), null);
}

// The drive node called `name` (the search finds it wherever it is).
export async function nodeNamed(name) {
  const { items } = await window.vl.drive.driveApi.search(name);
  const node = items.find((n) => n.name === name);
  if (!node) throw new Error(`no node named ${name}`);
  return node;
}

// Opens `name` in `kind` (its default viewer when null), waits for the load and describes what the
// window shows. Media and pictures are waited for until the engine has actually decoded them.
export async function openAndDescribe([name, kind, node]) {
  const target = node ?? (await nodeNamed(name));
  await window.vl.viewers.openViewer(target, kind ?? undefined);
  const id = `view-${kind ?? window.vl.viewers.viewersFor(target)[0]}-${target.id}`;
  const record = window.vl.windows.listWindows().find((w) => w.id === id);
  const area = record.el.querySelector('.vw-c');
  const img = area.querySelector('img.vw-img');
  if (img) await img.decode();
  const media = area.querySelector('.vw-media');
  if (media && media.readyState < 1) {
    await new Promise((resolve, reject) => {
      media.addEventListener('loadedmetadata', resolve, { once: true });
      media.addEventListener('error', () => reject(new Error(`media error ${media.error?.code}`)), {
        once: true,
      });
    });
  }
  const pages = [...area.querySelectorAll('canvas.vw-page')];
  const pre = area.querySelector('pre.vw-txt');
  return {
    id: record.id,
    title: window.vl.windows.windowTitleText(record),
    width: record.el.style.width,
    bar: record.el.querySelector('.vw-n').textContent,
    alert: area.querySelector('[role="alert"]')?.textContent ?? null,
    empty: area.querySelector('.f-empty')?.textContent ?? null,
    info: area.querySelector('.launch')
      ? [...area.querySelectorAll('.launch p')].map((p) => p.textContent)
      : null,
    image: img ? { width: img.naturalWidth, alt: img.alt, src: img.src.slice(0, 5) } : null,
    media: media
      ? { tag: media.tagName.toLowerCase(), duration: media.duration > 0, src: media.src.slice(0, 5) }
      : null,
    pages: pages.length,
    firstPage: pages[0]?.getAttribute('aria-label') ?? null,
    lastPage: pages.at(-1)?.getAttribute('aria-label') ?? null,
    pageInk: pages[0] ? pages[0].width > 0 && pages[0].height > 0 : null,
    textLength: pre ? pre.textContent.length : null,
    textStart: pre ? pre.textContent.slice(0, 40) : null,
    rows: [...area.querySelectorAll('table.vw-tbl tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => td.textContent),
    ),
    caption: area.querySelector('table.vw-tbl caption')?.textContent ?? null,
  };
}

// Closes every viewer window one by one and reports the object URL balance.
export function closeViewers() {
  for (const record of window.vl.windows.listWindows()) record.close();
  return { ...window.vlUrls, open: window.vl.windows.listWindows().length };
}

// WebDriver's asynchronous script for one of the helpers above: the helper's own source, called with
// the script's first argument, reporting its value or its error through the callback.
export function inPageScript(helper) {
  return `const done = arguments[arguments.length - 1];
    Promise.resolve()
      .then(() => (${helper.toString()})(arguments[0]))
      .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;
}
