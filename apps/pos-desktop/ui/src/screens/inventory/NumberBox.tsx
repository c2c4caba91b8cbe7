// A whole-number box (quantities, minimums, a discount) that reads what is
// typed with the caller's rule (`read`: a fallback for an empty or
// unreadable entry, a clamp) without fighting the typing: an emptied box
// stays empty while the caller holds the fallback, so "1" can be cleared and
// "3" typed, while a clamped entry ("9999" in a box of at most 500) shows
// the value held. It selects its text on focus.

import { useEffect, useState, type InputHTMLAttributes } from 'react';
import { selectOnFocus } from '../../lib/format';

type NativeProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'defaultValue'>;

export interface NumberBoxProps extends NativeProps {
  value: number;
  read: (text: string) => number;
  onValueChange: (value: number) => void;
  /** Shows 0 as an empty box. */
  blankZero?: boolean;
}

const shown = (value: number, blankZero: boolean): string => (blankZero && value === 0 ? '' : String(value));

/** The typed text still says the value (or is empty and the value is what empty reads as). */
const stillMeans = (text: string, value: number, read: (t: string) => number): boolean =>
  text.trim() === '' ? read(text) === value : Number(text) === value;

export function NumberBox({ value, read, onValueChange, blankZero = false, ...rest }: NumberBoxProps) {
  const [text, setText] = useState(() => shown(value, blankZero));

  useEffect(() => {
    setText((current) => (stillMeans(current, value, read) ? current : shown(value, blankZero)));
    // `read` and `blankZero` are fixed per box; only an outside value change resets the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);

  return (
    <input
      {...rest}
      type="number"
      value={text}
      onFocus={selectOnFocus}
      onChange={(e) => {
        const raw = e.target.value;
        const n = read(raw);
        setText(stillMeans(raw, n, read) ? raw : shown(n, blankZero));
        onValueChange(n);
      }}
    />
  );
}

/** A whole number, or `fallback` for an empty or unreadable entry. */
export const intOr =
  (fallback: number) =>
  (text: string): number => {
    const n = Number.parseInt(text, 10);
    return Number.isFinite(n) ? n : fallback;
  };
