// The barcode scanner types like a keyboard, only much faster. Characters
// that arrive less than 95 ms apart build one code; an Enter within 140 ms of
// the last one, after at least 4 characters, ends a scan. Anything slower is
// a person typing: each slow character starts the buffer again. Pure: the
// hook that listens to the window feeds it the key and the clock.

export const SCAN_CHAR_GAP_MS = 95;
export const SCAN_ENTER_GAP_MS = 140;
export const SCAN_MIN_LENGTH = 4;
/** Shorter misses are likely stray keys and are not reported. */
export const SCAN_REPORT_MIN_LENGTH = 6;

export interface ScanBuffer {
  text: string;
  /** Time of the last buffered character in ms; 0 at start. */
  last: number;
}

export const EMPTY_SCAN: ScanBuffer = { text: '', last: 0 };

export interface ScanStep {
  buffer: ScanBuffer;
  /** The code read when this key ended a scan. */
  code?: string;
  /** True when the key's default action must be cancelled (the Enter of a scan). */
  consume: boolean;
}

export function feedScanKey(buffer: ScanBuffer, key: string, now: number): ScanStep {
  if (key === 'Enter') {
    const isScan = buffer.text.length >= SCAN_MIN_LENGTH && now - buffer.last <= SCAN_ENTER_GAP_MS;
    const emptied = { text: '', last: buffer.last };
    return isScan ? { buffer: emptied, code: buffer.text, consume: true } : { buffer: emptied, consume: false };
  }
  if ([...key].length !== 1) return { buffer, consume: false };
  const text = now - buffer.last > SCAN_CHAR_GAP_MS ? key : buffer.text + key;
  return { buffer: { text, last: now }, consume: false };
}

/** Whether a key press aimed at this element belongs to a field rather than to the scanner. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === 'input' || tag === 'textarea' || tag === 'select') return true;
  return el.isContentEditable === true || el.closest?.('[contenteditable=""], [contenteditable="true"]') != null;
}
