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
    // expect.poll waits for a condition; on a shared, busy machine a password hash alone can take
    // longer than the one-second default, so the wait is bounded by the test's own time instead.
    expect: { poll: { timeout: 20000 } },
  },
});
