import { describe, expect, it } from 'vitest';
import { EMPTY_SCAN, feedScanKey, isTypingTarget, type ScanBuffer } from './scanner';

/** Feeds keys `gap` ms apart from t=1000 and returns what each Enter read. */
function run(keys: string[], gap: number, enterGap = gap): { codes: string[]; consumed: boolean[] } {
  let buffer: ScanBuffer = EMPTY_SCAN;
  let now = 1000;
  const codes: string[] = [];
  const consumed: boolean[] = [];
  for (const key of keys) {
    now += key === 'Enter' ? enterGap : gap;
    const step = feedScanKey(buffer, key, now);
    buffer = step.buffer;
    if (key === 'Enter') consumed.push(step.consume);
    if (step.code !== undefined) codes.push(step.code);
  }
  return { codes, consumed };
}

const chars = (s: string) => [...s];

describe('scanner', () => {
  it.each([
    ['a 13-digit burst 10 ms apart', chars('7591234567890'), 10, 10, ['7591234567890'], [true]],
    ['the same typed 120 ms apart', chars('7591234567890'), 120, 120, [], [false]],
    ['an Enter 200 ms after the last character', chars('7591234567890'), 10, 200, [], [false]],
    ['an Enter exactly 140 ms after', chars('ABCD'), 10, 140, ['ABCD'], [true]],
    ['three characters only', chars('ABC'), 10, 10, [], [false]],
    ['characters exactly 95 ms apart still build one code', chars('ABCDE'), 95, 10, ['ABCDE'], [true]],
  ])('%s', (_name, keys, gap, enterGap, codes, consumed) => {
    expect(run([...keys, 'Enter'], gap, enterGap)).toEqual({ codes, consumed });
  });

  it('keys without one character (Shift, arrows) leave the buffer and its time alone', () => {
    const start: ScanBuffer = { text: 'AB', last: 1000 };
    expect(feedScanKey(start, 'Shift', 1050)).toEqual({ buffer: start, consume: false });
    expect(feedScanKey(start, 'ArrowLeft', 1050).buffer).toBe(start);
  });

  it('a slow character starts the buffer again; Enter empties it without moving its time', () => {
    const slow = feedScanKey({ text: 'ABCD', last: 1000 }, 'X', 1200);
    expect(slow.buffer).toEqual({ text: 'X', last: 1200 });
    expect(feedScanKey({ text: 'ABCD', last: 1000 }, 'Enter', 1010).buffer).toEqual({ text: '', last: 1000 });
  });

  it('tells fields from other targets', () => {
    const editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    document.body.append(editable);
    for (const tag of ['input', 'textarea', 'select']) expect(isTypingTarget(document.createElement(tag))).toBe(true);
    expect(isTypingTarget(editable)).toBe(true);
    expect(isTypingTarget(document.createElement('button'))).toBe(false);
    expect(isTypingTarget(window)).toBe(false);
    editable.remove();
  });
});
