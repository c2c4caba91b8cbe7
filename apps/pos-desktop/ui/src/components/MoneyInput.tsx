// An amount field: text with a decimal keyboard, read by the page's one rule
// for typed amounts (lib/format's readAmount: "1.500,00" is 1500, "12,5" is
// 12.5, "1.500" is refused as ambiguous). It shows "" for 0 with the
// placeholder "0,00" and selects its whole text on focus. While the person
// types, the text stays as typed ("12," on the way to "12,5"); once they
// leave the field it shows the value formatted ("1.500,00", "6,50"). A text
// the rule refuses shows its hint under the field and marks the field
// invalid, so the form around it cannot be sent; the caller holds 0 (or
// null) meanwhile, never a guess. A value set from outside (a prefill, a
// clamp) replaces the text.

import { useEffect, useId, useRef, useState, type InputHTMLAttributes } from 'react';
import { amountText, readAmount, selectOnFocus } from '../lib/format';

type NativeProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'defaultValue'>;

export interface MoneyInputProps extends NativeProps {
  value: number;
  onValueChange: (value: number) => void;
}

/** The text an amount field shows for a value: "" for 0, "1.500,00" otherwise. */
export const moneyFieldText = (value: number): string => amountText(value);

/**
 * The amount field over any use of the one reading: `read` turns the typed
 * text into the value handed to the caller (null shows as "", like 0).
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
  const hintId = useId();
  const input = useRef<HTMLInputElement>(null);
  const hint = readAmount(text).hint;

  // Follow a value changed from outside; keep the typed text while it still reads as the value.
  useEffect(() => {
    setText((current) => (read(current) === value ? current : moneyFieldText(value ?? 0)));
    // `read` is a fixed rule per field; only an outside value change resets the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);

  useEffect(() => {
    input.current?.setCustomValidity(hint ?? '');
  }, [hint]);

  return (
    <>
      <input
        {...rest}
        ref={input}
        type="text"
        inputMode="decimal"
        autoComplete="off"
        className={`money-input mono ${className}`}
        placeholder={placeholder}
        value={text}
        aria-invalid={hint !== null}
        aria-describedby={hint !== null ? hintId : rest['aria-describedby']}
        onFocus={(e) => {
          selectOnFocus(e);
          rest.onFocus?.(e);
        }}
        onBlur={(e) => {
          const reading = readAmount(text);
          if (reading.hint === null) setText(moneyFieldText(reading.value ?? 0));
          rest.onBlur?.(e);
        }}
        onChange={(e) => {
          setText(e.target.value);
          onValueChange(read(e.target.value));
        }}
      />
      {hint !== null && (
        <span id={hintId} className="field-hint field-hint-error" role="alert">
          {hint}
        </span>
      )}
    </>
  );
}

export function MoneyInput(props: MoneyInputProps) {
  return <AmountInput {...props} read={(text) => readAmount(text).value ?? 0} />;
}
