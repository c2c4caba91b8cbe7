// A period's takings (the month's or the year's): sales and billed total,
// then what was paid in dollars and in bolivars by method, and what Cashea
// financed. Missing figures count as 0.

import type { ReactNode } from 'react';
import { formatBs, formatUsd } from '../../lib/format';
import type { SalesPeriodSummaryDto } from '../../lib/types';

export interface PeriodCardLabels {
  title: string;
  usdBox: string;
  bsBox: string;
  cashea: string;
}

interface PeriodCardProps {
  labels: PeriodCardLabels;
  summary: SalesPeriodSummaryDto | null;
  /** The buttons of the card's head. */
  actions: ReactNode;
}

const n = (v: number | undefined): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function PeriodCard({ labels, summary, actions }: PeriodCardProps) {
  return (
    <section className="card analytics-period" aria-label={labels.title}>
      <div className="analytics-period-head">
        <div className="analytics-period-title">
          <h2>{labels.title}</h2>
          <p className="muted small">
            {summary
              ? `${n(summary.sales_count)} ventas · Facturado equiv. ${formatUsd(n(summary.gross_total_usd))}`
              : 'Cargando...'}
          </p>
        </div>
        <div className="analytics-period-actions">{actions}</div>
      </div>
      <div className="analytics-boxes">
        <div className="analytics-box analytics-box-usd">
          <span className="analytics-box-label">{labels.usdBox}</span>
          <span className="analytics-box-value mono">{formatUsd(n(summary?.paid_usd))}</span>
          <span className="analytics-box-detail">
            Efec: {formatUsd(n(summary?.cash_usd))} · Binance: {formatUsd(n(summary?.binance_usd))}
          </span>
        </div>
        <div className="analytics-box analytics-box-bs">
          <span className="analytics-box-label">{labels.bsBox}</span>
          <span className="analytics-box-value mono">{formatUsd(n(summary?.paid_bs_usd_eq))}</span>
          <span className="analytics-box-sub mono">{formatBs(n(summary?.paid_bs))}</span>
          <span className="analytics-box-detail">
            Efec: {formatUsd(n(summary?.cash_bs_usd_eq))} · PM: {formatUsd(n(summary?.pago_movil_usd_eq))} · Punto:{' '}
            {formatUsd(n(summary?.punto_usd_eq))}
          </span>
        </div>
      </div>
      {n(summary?.cashea_usd) > 0 && (
        <p className="analytics-cashea">
          {labels.cashea} {formatUsd(n(summary?.cashea_usd))}
        </p>
      )}
    </section>
  );
}
