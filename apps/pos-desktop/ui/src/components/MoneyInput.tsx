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

/**
 * The amount field over any reading of its text: `read` turns the typed text
 * into the value handed to the caller (null shows as "", like 0).
 */
export interface AmountInputProps<T extends number | null> extends NativeProps {
  value: T;
  onValueChange: (value: T) => void;
  read: (text: string) => T;
}

export function AmountInput<T extends number | null>({
  value,
  onValueChange,
  read,
  placeholder = '0,00',
  className = '',
  ...rest
}: AmountInputProps<T>) {
  const [text, setText] = useState(() => moneyFieldText(value ?? 0));

  // Follow a value changed from outside; keep the typed text while it still reads as the value.
  useEffect(() => {
    setText((current) => (read(current) === value ? current : moneyFieldText(value ?? 0)));
    // `read` is a fixed rule per field; only an outside value change resets the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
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
        onValueChange(read(e.target.value));
      }}
    />
  );
}

export function MoneyInput(props: MoneyInputProps) {
  return <AmountInput {...props} read={parseAmount} />;
}
