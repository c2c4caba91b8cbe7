// The change of an overpaid sale: part in dollar notes as typed, the rest
// in bolivars by the chosen method. The core caps the dollars and works out
// the bolivar rest; every edit asks it again.

import { MoneyInput } from '../../components/MoneyInput';
import { formatBs, formatUsd, parseAmount } from '../../lib/format';
import type { CalculatedSaleTotals } from '../../lib/types';
import type { BsChangeMethod } from './payments';

interface ChangeSectionProps {
  preview: CalculatedSaleTotals;
  bcvRate: number;
  changeNotes: string;
  bsMethod: BsChangeMethod;
  onChangeNotes: (text: string) => void;
  onBsMethod: (method: BsChangeMethod) => void;
}

/** Shown only while the overpayment is above one cent. */
export const showsChange = (preview: CalculatedSaleTotals | null): preview is CalculatedSaleTotals =>
  preview !== null && preview.overpaid_usd > 0.01;

export function ChangeSection({ preview, bcvRate, changeNotes, bsMethod, onChangeNotes, onBsMethod }: ChangeSectionProps) {
  return (
    <section className="change-section" aria-label="Vuelto">
      <div className="totals-row">
        <span className="bold">Vuelto Mixto:</span>
        <span className="mono bold" data-testid="change-total">
          {formatUsd(preview.overpaid_usd)} ({formatBs(preview.overpaid_usd * bcvRate)})
        </span>
      </div>
      <label className="change-row" htmlFor="pos-change-usd">
        <span>Dar en Billetes ($):</span>
        <MoneyInput
          id="pos-change-usd"
          value={parseAmount(changeNotes)}
          onValueChange={(n) => onChangeNotes(n === 0 ? '0' : String(n))}
        />
      </label>
      <label className="change-row" htmlFor="pos-change-bs-method">
        <span data-testid="change-bs">Resto Bs. ({formatBs(preview.change_given_bs)}):</span>
        <select
          id="pos-change-bs-method"
          value={bsMethod}
          onChange={(e) => onBsMethod(e.target.value as BsChangeMethod)}
        >
          <option value="efectivo_bs">Efectivo Bs.</option>
          <option value="pago_movil">Pago Móvil saliente</option>
        </select>
      </label>
    </section>
  );
}
