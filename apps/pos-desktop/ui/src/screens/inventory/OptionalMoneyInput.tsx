// An amount field whose empty box means "no amount" (null) rather than 0:
// the list-2 price and the wholesale prices. Otherwise it reads like the
// page's MoneyInput ("12,5" is 12.5; an unreadable entry is 0) and shows ""
// for 0 and for null.

import { AmountInput, type MoneyInputProps } from '../../components/MoneyInput';
import { parseAmount } from '../../lib/format';

export interface OptionalMoneyInputProps extends Omit<MoneyInputProps, 'value' | 'onValueChange'> {
  value: number | null;
  onValueChange: (value: number | null) => void;
}

const readOptional = (text: string): number | null => (text.trim() === '' ? null : parseAmount(text));

export function OptionalMoneyInput(props: OptionalMoneyInputProps) {
  return <AmountInput {...props} read={readOptional} />;
}
