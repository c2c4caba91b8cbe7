// The top of the payment panel: subtotals, wholesale savings, the BCV rate
// and the total, as the core priced them (the page's own list-price sums
// stand in until a preview exists).

import { formatBs, formatUsd } from '../../lib/format';
import type { CalculatedSaleTotals } from '../../lib/types';

interface TotalsBlockProps {
  preview: CalculatedSaleTotals | null;
  dualPrices: boolean;
  bcvRate: number;
  list1Subtotal: number;
  list2Subtotal: number;
}

export function TotalsBlock({ preview, dualPrices, bcvRate, list1Subtotal, list2Subtotal }: TotalsBlockProps) {
  const sub1 = preview ? preview.subtotal_list1_usd : list1Subtotal;
  const sub2 = preview ? preview.subtotal_list2_usd : list2Subtotal;
  const foreign = preview?.tariff_applied === 'list2_foreign';
  return (
    <section className="totals-block" aria-label="Totales">
      <div className="totals-row">
        <span>{dualPrices ? 'Subtotal Lista BCV:' : 'Subtotal:'}</span>
        <span className="mono">{formatUsd(sub1)}</span>
      </div>
      {dualPrices && sub2 < sub1 && (
        <div className="totals-row totals-foreign">
          <span>Opción 100% Divisas:</span>
          <span className="mono">{formatUsd(sub2)}</span>
        </div>
      )}
      {preview?.wholesale_applied && (
        <div className="totals-row totals-wholesale">
          <span>¡Oferta Al Mayor aplicada!:</span>
          <span className="mono">-{formatUsd(preview.wholesale_savings_usd)}</span>
        </div>
      )}
      <div className="totals-row muted">
        <span>Tasa Oficial BCV:</span>
        <span className="mono">{formatBs(bcvRate)}</span>
      </div>
      <div className="totals-total">
        <span className="totals-total-label">{foreign ? 'Total Divisas' : 'Total a Pagar'}</span>
        <span className="totals-total-usd mono" data-testid="total-usd">
          {formatUsd(preview ? preview.total_usd : list1Subtotal)}
        </span>
        <span className="totals-total-bs mono" data-testid="total-bs">
          {formatBs(preview ? preview.total_bs : list1Subtotal * bcvRate)}
        </span>
      </div>
    </section>
  );
}
