// Direct mode ("Contado"): one toggle per method (a click adds a line with
// what is still missing, or removes the method's lines) and, per line, its
// amount and its reference or bill serial.

import { MoneyInput } from '../../components/MoneyInput';
import type { PaymentLineInput } from '../../lib/types';
import { DIRECT_PAYMENT_BUTTONS, methodInfo, type MethodCode } from './payments';

interface DirectPaymentsProps {
  lines: readonly PaymentLineInput[];
  cartEmpty: boolean;
  binanceEnabled: boolean;
  onToggle: (code: MethodCode) => void;
  onLineChange: (index: number, patch: Partial<PaymentLineInput>) => void;
  onRemoveLine: (index: number) => void;
}

const REFERENCE_PLACEHOLDER: Partial<Record<string, string>> = {
  pago_movil: 'Ref. Pago Móvil (4-6 dígitos)',
  punto_venta: 'Lote / Ref. Punto',
  binance: 'ID Orden Binance',
};

export function DirectPayments({ lines, cartEmpty, binanceEnabled, onToggle, onLineChange, onRemoveLine }: DirectPaymentsProps) {
  const buttons = DIRECT_PAYMENT_BUTTONS.filter((code) => code !== 'binance' || binanceEnabled);
  return (
    <div className="direct-payments">
      <div className="method-buttons" role="group" aria-label="Métodos de pago">
        {buttons.map((code) => {
          const on = lines.some((l) => l.method === code);
          return (
            <button
              key={code}
              type="button"
              className={`method-button ${on ? 'method-button-on' : ''}`}
              aria-pressed={on}
              disabled={cartEmpty}
              onClick={() => onToggle(code)}
            >
              {on ? '✓ ' : ''}
              {methodInfo(code).label}
            </button>
          );
        })}
      </div>
      {lines.map((line, i) => {
        const info = methodInfo(line.method);
        const refPlaceholder = REFERENCE_PLACEHOLDER[line.method];
        return (
          <div key={`${line.method}:${i}`} className="payment-line" data-method={line.method}>
            <div className="payment-line-main">
              <span className="payment-line-label">{info.label}</span>
              <MoneyInput
                aria-label={`Monto ${info.label}`}
                value={line.amount_original}
                onValueChange={(amount) => onLineChange(i, { amount_original: amount })}
              />
              <span className="payment-line-currency mono">{line.currency}</span>
              <button
                type="button"
                className="remove-button"
                aria-label={`Quitar ${info.label}`}
                title={`Quitar ${info.label}`}
                onClick={() => onRemoveLine(i)}
              >
                ×
              </button>
            </div>
            {refPlaceholder && (
              <input
                type="text"
                aria-label={refPlaceholder}
                placeholder={refPlaceholder}
                value={line.reference_code}
                onChange={(e) => onLineChange(i, { reference_code: e.target.value })}
              />
            )}
            {line.method === 'efectivo_usd' && (
              <input
                type="text"
                aria-label="Serial billete $50/$100 (opcional)"
                placeholder="Serial billete $50/$100 (opcional)"
                value={line.note_serial}
                onChange={(e) => onLineChange(i, { note_serial: e.target.value })}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
