// An amount field: text with a decimal keyboard, read by the page's one rule
// for typed amounts ("12,5" is 12.5, "1.234,56" is 1234.56; unreadable is 0).
// It shows "" for 0 with the placeholder "0,00" and selects its whole text on
// focus. The text stays as typed while it still means the value held by the
// caller, so "12," can be typed on the way to "12,5"; a value set from
// outside (a prefill, a clamp) replaces the text.

import { useEffect, useState, type InputHTMLAttributes } from 'react';
import { parseAmount, selectOnFocus } from '../lib/format';

type NativeProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'defaultValue'>;

export interface MoneyInputProps extends NativeProps {
  value: number;
  onValueChange: (value: number) => void;
}

/** The text an amount field shows for a value: "" for 0, a decimal comma otherwise. */
export function moneyFieldText(value: number): string {
  if (!Number.isFinite(value) || value === 0) return '';
  return String(value).replace('.', ',');
}

export function MoneyInput({ value, onValueChange, placeholder = '0,00', className = '', ...rest }: MoneyInputProps) {
  const [text, setText] = useState(() => moneyFieldText(value));

  // Follow a value changed from outside; keep the typed text while it still reads as the value.
  useEffect(() => {
    setText((current) => (parseAmount(current) === value ? current : moneyFieldText(value)));
  }, [value]);

  return (
    <input
      {...rest}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      className={`money-input mono ${className}`}
      placeholder={placeholder}
      value={text}
      onFocus={(e) => {
        selectOnFocus(e);
        rest.onFocus?.(e);
      }}
      onChange={(e) => {
        setText(e.target.value);
        onValueChange(parseAmount(e.target.value));
      }}
    />
  );
}
