// An amount field whose empty box means "no amount" (null) rather than 0:
// the list-2 price and the wholesale prices. Otherwise it reads like the
// page's MoneyInput ("12,5" is 12.5; an unreadable entry is 0) and shows ""
// for 0 and for null.

import { useEffect, useState, type InputHTMLAttributes } from 'react';
import { moneyFieldText } from '../../components/MoneyInput';
import { parseAmount, selectOnFocus } from '../../lib/format';

type NativeProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'defaultValue'>;

export interface OptionalMoneyInputProps extends NativeProps {
  value: number | null;
  onValueChange: (value: number | null) => void;
}

const readOptional = (text: string): number | null => (text.trim() === '' ? null : parseAmount(text));

export function OptionalMoneyInput({ value, onValueChange, placeholder = '0,00', className = '', ...rest }: OptionalMoneyInputProps) {
  const [text, setText] = useState(() => moneyFieldText(value ?? 0));

  useEffect(() => {
    setText((current) => (readOptional(current) === value ? current : moneyFieldText(value ?? 0)));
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
      onFocus={selectOnFocus}
      onChange={(e) => {
        setText(e.target.value);
        onValueChange(readOptional(e.target.value));
      }}
    />
  );
}
