import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { pageDefines } from './build/profile.js';

const names = 'app/[name]-[hash]';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/desktop/',
  publicDir: false,
  define: pageDefines(),
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'app',
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: `${names}.js`,
        chunkFileNames: `${names}.js`,
        assetFileNames: `${names}[extname]`,
      },
    },
  },
});
