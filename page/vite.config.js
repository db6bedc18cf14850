import { defineConfig } from 'vite';
import * as lightningcss from 'lightningcss';
import { fileURLToPath } from 'node:url';
import { pageDefines } from './build/profile.js';

const names = 'app/[name]-[hash]';

// The slide renderer's chunk is called after the files it draws; the workbook worker's file after the
// library it carries (SheetJS runs only there). Other workers keep their own names.
function chunkName(chunk) {
  return chunk.facadeModuleId?.endsWith('/src/slides.js') ? 'app/pptx-[hash].js' : `${names}.js`;
}

function workerName(chunk) {
  return chunk.facadeModuleId?.endsWith('/workbook_worker.js') ? 'app/xlsx-[hash].js' : `${names}.js`;
}

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/desktop/',
  publicDir: false,
  define: pageDefines(),
  // The sheets write their vendor-prefixed declarations by hand, each with the value that engine is
  // meant to get. The minifier would otherwise fold a prefixed declaration into its unprefixed twin
  // and give both the same value.
  css: { lightningcss: { exclude: lightningcss.Features.VendorPrefixes } },
  worker: {
    rolldownOptions: { output: { entryFileNames: workerName, chunkFileNames: `${names}.js` } },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'app',
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: `${names}.js`,
        chunkFileNames: chunkName,
        assetFileNames: `${names}[extname]`,
      },
    },
  },
});
