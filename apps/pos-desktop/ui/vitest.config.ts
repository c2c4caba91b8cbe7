// Unit and component tests of the page (jsdom). End-to-end tests against the
// real program live in e2e/ and run through e2e/run.mjs instead.
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Dates and times are shown as local ones; the tests fix the zone of the
// shops this system is made for so that their expected texts hold anywhere.
process.env.TZ = 'America/Caracas';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    // Component tests render whole screens; on a loaded two-core CI machine
    // the default 5 s is too close.
    testTimeout: 20000,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
