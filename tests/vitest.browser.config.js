import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Browser end-to-end tests: real devsuite, real Chromium. They share the dev profile's port, so files
// run one after another.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.js'],
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
