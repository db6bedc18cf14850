import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Functional tests of the real host window (WebKitGTK under Xvfb), one file at a time.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/host/**/*.test.js'],
    fileParallelism: false,
    testTimeout: 90000,
    hookTimeout: 90000,
    // expect.poll waits for a condition; on a shared, busy machine a password hash alone can take
    // longer than the one-second default, so the wait is bounded by the test's own time instead.
    expect: { poll: { timeout: 20000 } },
  },
});
