// Cashea mode: the customer's level, the initial collected in the shop
// (the level's share of the estimated base unless typed), the part Cashea
// finances, the installments, how the initial is paid and the Cashea order
// number. The counter builds the payment lines from these figures.

import { MoneyInput } from '../../components/MoneyInput';
import { formatBs, formatUsd } from '../../lib/format';
import {
  CASHEA_INITIAL_METHODS,
  CASHEA_LEVELS,
  INSTALLMENT_CHOICES,
  MAX_INSTALLMENTS,
  casheaLevel,
  clampInitial,
  methodInfo,
  readInstallments,
  type MethodCode,
} from './payments';

export interface CasheaFigures {
  base: number;
  initial: number;
  financed: number;
  installment: number;
}

interface CasheaCalculatorProps {
  level: number;
  installments: number;
  initialOverride: number | null;
  initialMethod: MethodCode;
  initialReference: string;
  orderNumber: string;
  bcvRate: number;
  figures: CasheaFigures;
  onLevel: (level: number) => void;
  onInstallments: (n: number) => void;
  onInitialTyped: (amount: number) => void;
  onInitialReset: () => void;
  onInitialMethod: (code: MethodCode) => void;
  onInitialReference: (text: string) => void;
  onOrderNumber: (text: string) => void;
}

const INITIAL_REFERENCE_PLACEHOLDER: Partial<Record<MethodCode, string>> = {
  pago_movil: 'Ref. Pago Móvil de la Inicial (4-6 dígitos)',
  punto_venta: 'Lote / Ref. Punto de la Inicial',
};

export function CasheaCalculator(p: CasheaCalculatorProps) {
  const current = casheaLevel(p.level);
  const { initial, financed, installment, base } = p.figures;
  const refPlaceholder = INITIAL_REFERENCE_PLACEHOLDER[p.initialMethod];
  return (
    <div className="cashea-calculator">
      <div className="cashea-label">Nivel de Cashea del Cliente (según su App):</div>
      <div className="cashea-levels" role="group" aria-label="Nivel de Cashea">
        {CASHEA_LEVELS.map((l) => (
          <button
            key={l.level}
            type="button"
            className={`cashea-level ${l.level === p.level && p.initialOverride === null ? 'cashea-level-on' : ''}`}
            aria-pressed={l.level === p.level && p.initialOverride === null}
            onClick={() => p.onLevel(l.level)}
          >
            <span className="bold">Nivel {l.level}</span>
            <span className="small">{l.name}</span>
            <span className="small muted">{l.shareLabel}</span>
          </button>
        ))}
      </div>
      <p className="cashea-description small muted">{current.description}</p>

      <label className="cashea-label" htmlFor="pos-cashea-initial">
        Inicial a cobrar hoy en tienda:
      </label>
      <div className="cashea-initial-row">
        <span className="bold">$</span>
        <MoneyInput
          id="pos-cashea-initial"
          value={initial}
          onValueChange={(n) => p.onInitialTyped(clampInitial(n, base))}
        />
        <span className="mono small">= {formatBs(initial * p.bcvRate)}</span>
        {p.initialOverride !== null && (
          <button type="button" className="btn btn-light btn-small" onClick={p.onInitialReset}>
            Volver a {(current.share * 100).toFixed(0)}%
          </button>
        )}
      </div>

      <div className="totals-row">
        <span>Financiado por Cashea:</span>
        <span className="mono bold">{formatUsd(financed)}</span>
      </div>

      <div className="cashea-label">Cuotas Cashea:</div>
      <div className="cashea-installments">
        {INSTALLMENT_CHOICES.map((n) => (
          <button
            key={n}
            type="button"
            className={`installment-button ${n === p.installments ? 'installment-button-on' : ''}`}
            aria-pressed={n === p.installments}
            onClick={() => p.onInstallments(n)}
          >
            {n}
          </button>
        ))}
        <input
          type="number"
          className="installment-field mono"
          title="Cantidad de cuotas"
          aria-label="Cantidad de cuotas"
          min={1}
          max={MAX_INSTALLMENTS}
          step={1}
          value={p.installments}
          onChange={(e) => p.onInstallments(readInstallments(e.target.value))}
        />
      </div>
      <p className="cashea-sentence small">
        El cliente paga {p.installments} {p.installments === 1 ? 'cuota' : 'cuotas'} de {formatUsd(installment)} en su App
        Cashea. Cashea liquidará {formatUsd(financed)} a su cuenta.
      </p>

      {initial > 0 && (
        <>
          <div className="cashea-label">Método para pagar la Inicial en caja:</div>
          <div className="method-buttons" role="group" aria-label="Método de la inicial">
            {CASHEA_INITIAL_METHODS.map((code) => (
              <button
                key={code}
                type="button"
                className={`method-button ${code === p.initialMethod ? 'method-button-on' : ''}`}
                aria-pressed={code === p.initialMethod}
                onClick={() => p.onInitialMethod(code)}
              >
                {methodInfo(code).label}
              </button>
            ))}
          </div>
          {refPlaceholder && (
            <input
              type="text"
              aria-label={refPlaceholder}
              placeholder={refPlaceholder}
              value={p.initialReference}
              onChange={(e) => p.onInitialReference(e.target.value)}
            />
          )}
        </>
      )}

      <label className="cashea-label" htmlFor="pos-cashea-order">
        Nro. de Solicitud / Orden Cashea *:
      </label>
      <input
        id="pos-cashea-order"
        type="text"
        required
        placeholder="Ej: CSH-98421"
        value={p.orderNumber}
        onChange={(e) => p.onOrderNumber(e.target.value)}
      />
    </div>
  );
}
