// Listens to every key press of the window while the counter is shown and
// hands a complete scan to `onScan`. Keys aimed at a field, keys with Ctrl,
// Alt or Meta, and every key while `paused` (the receipt is open) are left
// alone. The buffer lives as long as the screen and is never drawn.

import { useEffect, useRef } from 'react';
import { EMPTY_SCAN, feedScanKey, isTypingTarget, type ScanBuffer } from './scanner';

export function useScanner(paused: boolean, onScan: (code: string) => void): void {
  const buffer = useRef<ScanBuffer>(EMPTY_SCAN);
  const latest = useRef({ paused, onScan });
  latest.current = { paused, onScan };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (latest.current.paused || e.ctrlKey || e.altKey || e.metaKey || isTypingTarget(e.target)) return;
      const step = feedScanKey(buffer.current, e.key, Date.now());
      buffer.current = step.buffer;
      if (step.consume) e.preventDefault();
      if (step.code !== undefined) latest.current.onScan(step.code);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
