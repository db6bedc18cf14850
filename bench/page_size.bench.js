// The page's main script with and without the file viewers, raw and Brotli-compressed, built by Vite
// from the same sources in the same run. The viewers' libraries (pdf.js and its worker, JSZip) must stay
// in chunks of their own that are loaded on first use: the run fails when the main script holds one.
// "Without" replaces the viewers module by a stub of the same exports; "with" makes the main script
// import the real one, whether or not the desktop already does.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { build } from 'vite';
import { pageDefines } from '../page/build/profile.js';
import { repoRoot } from '../tests/support/paths.js';

const viewersModule = path.join(repoRoot, 'page/src/viewers.js');
const mainModule = path.join(repoRoot, 'page/src/main.js');
const stubId = '\0vl-viewers-stub';
const exportsList = [
  'viewerNames',
  'viewersFor',
  'suiteAppsFor',
  'openNode',
  'openViewer',
  'loadViewer',
  'openWithItems',
  'downloadNode',
  'setViewerHooks',
];
// Texts that only the libraries' own code holds.
const libraryMarkers = ['Setting up fake worker', 'Corrupted zip'];

function variantPlugin(withViewers) {
  return {
    name: 'vl-viewers-variant',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source === stubId) return stubId;
      if (withViewers || !importer) return null;
      const resolved = path.resolve(path.dirname(importer), source);
      return resolved === viewersModule ? stubId : null;
    },
    load(id) {
      if (id !== stubId) return null;
      return exportsList.map((name) => `export const ${name} = () => undefined;`).join('\n');
    },
    transform(code, id) {
      if (id !== mainModule) return null;
      const target = withViewers ? viewersModule : stubId;
      return `${code}\nimport * as vlViewersForSize from ${JSON.stringify(target)};\nglobalThis.vlViewersForSize = vlViewersForSize;\n`;
    },
  };
}

const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

async function measure(withViewers) {
  const outDir = mkdtempSync(path.join(tmpdir(), 'vl-size-'));
  try {
    await build({
      configFile: false,
      root: path.join(repoRoot, 'page'),
      base: '/desktop/',
      publicDir: false,
      logLevel: 'error',
      define: pageDefines(),
      plugins: [variantPlugin(withViewers)],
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
    const files = readdirSync(path.join(outDir, 'app'));
    const html = readFileSync(path.join(outDir, 'index.html'), 'utf8');
    const mainName = html.match(/src="\/desktop\/app\/([^"]+\.js)"/)[1];
    const main = readFileSync(path.join(outDir, 'app', mainName));
    return { files, mainName, raw: main.length, brotli: brotli(main), text: main.toString('utf8') };
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

const before = await measure(false);
const after = await measure(true);
console.log(`main script without viewers: ${kb(before.raw)} raw, ${kb(before.brotli)} Brotli`);
console.log(`main script with viewers:    ${kb(after.raw)} raw, ${kb(after.brotli)} Brotli`);
console.log(
  `ratio with/without: raw ${(after.raw / before.raw).toFixed(3)}, Brotli ${(after.brotli / before.brotli).toFixed(3)}`,
);
console.log(
  `growth: ${kb(after.raw - before.raw)} raw, ${kb(after.brotli - before.brotli)} Brotli ` +
    '(the viewers and the window, drive and toast modules they bring along; no library)',
);
const chunks = after.files.filter((f) => /^(pdf|jszip|pdf\.worker)/.test(f));
console.log(`library chunks: ${chunks.join(', ')}`);
const leaked = libraryMarkers.filter((m) => after.text.includes(m));
const missing = ['pdf-', 'jszip', 'pdf.worker'].filter((p) => !after.files.some((f) => f.startsWith(p)));
if (leaked.length || missing.length) {
  console.error(
    `FAIL: library code in the main script (${leaked.join(', ')}) or chunk missing (${missing.join(', ')})`,
  );
  process.exitCode = 1;
}
