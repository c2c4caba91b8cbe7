// End-to-end tests: the real program (CARBUNEX_EXE) serving the built page,
// driven in Debian's headless Chromium. Run with `npm run e2e`.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    // A test's steps each wait for what they need; this only ends one that
    // hangs. A loaded machine (several runs at once, the CPUs busy) takes
    // three or four times the usual minute over a test with three programs.
    testTimeout: 300_000,
    hookTimeout: 120_000,
    // expect.poll re-reads the page until the figure is the one expected,
    // for as long as a step waits for an element (harness.ts).
    expect: { poll: { timeout: 15_000, interval: 50 } },
    // Each test starts its own program and browser; one at a time keeps the
    // machine's load (and so the tests' pace) predictable.
    fileParallelism: false,
  },
});
