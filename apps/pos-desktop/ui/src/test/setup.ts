// Shared set-up of the component tests: DOM matchers, and a clean page
// between tests (no host bridge left behind by another test).
import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  delete (window as { webkit?: unknown }).webkit;
  delete (window as { CarbunexAndroid?: unknown }).CarbunexAndroid;
});
