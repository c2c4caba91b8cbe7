// The right-hand panel of the counter: what the core priced, how the
// customer pays (direct lines or the Cashea calculator), the change, the one
// message line, the seller who earns the commission and the charge button
// (on wide screens the message and the button stay below the scrolling part).

import type { ReactNode } from 'react';
import { formatUsd } from '../../lib/format';
import type { CalculatedSaleTotals, PublicUserSummary } from '../../lib/types';
import type { PaymentMode } from './payments';
import { TotalsBlock } from './TotalsBlock';

interface PaymentPanelProps {
  preview: CalculatedSaleTotals | null;
  dualPrices: boolean;
  bcvRate: number;
  list1Subtotal: number;
  list2Subtotal: number;
  mode: PaymentMode;
  onMode: (mode: PaymentMode) => void;
  /** The direct lines or the Cashea calculator. */
  payments: ReactNode;
  /** The change section, when there is change to give. */
  change: ReactNode;
  messageLine: string;
  /** True when the message line is a prompt rather than a refusal. */
  messageIsPrompt: boolean;
  sellers: readonly PublicUserSummary[];
  sellerId: number | null;
  onSeller: (id: number | null) => void;
  canCharge: boolean;
  busy: boolean;
  onCharge: () => void;
}

export function PaymentPanel(p: PaymentPanelProps) {
  const chargeLabel = p.busy
    ? 'PROCESANDO VENTA...'
    : p.preview
      ? `COBRAR VENTA · ${formatUsd(p.preview.total_usd)}`
      : 'COBRAR VENTA';
  return (
    <section className="payment-panel" aria-label="Cobro">
      <div className="payment-scroll">
        <TotalsBlock
          preview={p.preview}
          dualPrices={p.dualPrices}
          bcvRate={p.bcvRate}
          list1Subtotal={p.list1Subtotal}
          list2Subtotal={p.list2Subtotal}
        />
        <div className="mode-switch">
          <span className="cashea-label">Forma de Cobro</span>
          <div className="mode-buttons" role="group" aria-label="Forma de Cobro">
            <button
              type="button"
              className={`mode-button ${p.mode === 'direct' ? 'mode-button-on' : ''}`}
              aria-pressed={p.mode === 'direct'}
              onClick={() => p.onMode('direct')}
            >
              Contado
            </button>
            <button
              type="button"
              className={`mode-button ${p.mode === 'cashea' ? 'mode-button-on' : ''}`}
              aria-pressed={p.mode === 'cashea'}
              onClick={() => p.onMode('cashea')}
            >
              Cashea
            </button>
          </div>
        </div>
        {p.payments}
        {p.change}
        <div className="seller-field">
          <div className="seller-head">
            <label htmlFor="pos-seller-select" className="cashea-label">
              Vendedor(a)
            </label>
            {p.sellers.length === 0 && <span className="seller-note muted small">Sin vendedores activos en Personal</span>}
          </div>
          <select
            id="pos-seller-select"
            value={p.sellerId ?? ''}
            onChange={(e) => p.onSeller(e.target.value === '' ? null : Number(e.target.value))}
          >
            <option value="">Directo en caja (sin vendedor asignado)</option>
            {p.sellers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.full_name} ({s.commission_pct}%)
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="payment-footer">
        {p.messageLine && (
          <p className={`pos-message ${p.messageIsPrompt ? 'pos-message-info' : ''}`} role="alert">
            {p.messageLine}
          </p>
        )}
        <button
          type="button"
          className="btn btn-primary btn-large btn-block charge-button"
          disabled={!p.canCharge}
          onClick={p.onCharge}
        >
          {chargeLabel}
        </button>
      </div>
    </section>
  );
}
