// A page of the suite site's own origin that carries the product's viewer, window, drive and session
// modules (the same sources as the product), for the viewer tests in Chromium and in the real host.
// It is built by Vite into a copy of the built suite site, under /desktop/__viewers/, and devsuite serves
// that copy: both engines load it from the real site, with the real drive behind it.
//
// The helpers of viewers_in_page.js are built into the page as window.vlt; callInPage (Playwright) and
// inPageScript (WebDriver) call them.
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
  upload: 'page/src/drive_upload.js',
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
        `import * as vlt from ${JSON.stringify(path.join(repoRoot, 'tests/browser/viewers_in_page.js'))};\n` +
        `session.loadSession();\nwindow.vl = { ${Object.keys(modules).join(', ')} };\nwindow.vlt = vlt;\n` +
        'window.vlReady = true;\n',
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

// ---- Calling the in-page helpers ----------------------------------------------------------------

// Runs window.vlt[name](arg) in a Playwright page.
export function callInPage(page, name, arg) {
  return page.evaluate(([helper, value]) => window.vlt[helper](value), [name, arg]);
}

// WebDriver's asynchronous script for window.vlt[arguments[0]](arguments[1]), reporting the value or the
// error through the callback.
export const inPageScript = `const [helper, value, done] = arguments;
  Promise.resolve()
    .then(() => window.vlt[helper](value))
    .then((result) => done({ value: result }), (error) => done({ error: String((error && error.stack) || error) }));`;
