import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { pageDefines } from './build/profile.js';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  define: pageDefines(),
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
  },
});
