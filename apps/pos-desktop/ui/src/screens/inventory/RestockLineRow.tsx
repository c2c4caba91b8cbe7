// One line of the merchandise entry: the variant that came, its current and
// new stock, the cost typed (read as the page reads every amount) and the
// quantity received.

import { amountText, readAmount, selectOnFocus } from '../../lib/format';
import { NumberBox } from './NumberBox';
import { readQty, type RestockLine } from './restock';

interface RestockLineRowProps {
  line: RestockLine;
  onChange: (patch: Partial<RestockLine>) => void;
  onRemove: () => void;
}

export function RestockLineRow({ line: l, onChange, onRemove }: RestockLineRowProps) {
  return (
    <li className="restock-line">
      <div className="restock-line-head">
        <div>
          <div className="bold">{l.productName}</div>
          <div className="muted small">
            {l.variantLabel} · <span className="mono">{l.sku}</span>
          </div>
          <div className="small">
            Stock actual: {l.currentStock} → Nuevo: {l.currentStock + l.qtyAdded}
          </div>
        </div>
        <button type="button" className="text-button" onClick={onRemove}>
          Quitar
        </button>
      </div>
      <div className="restock-line-fields">
        <label className="field">
          <span>Costo ($)</span>
          <input
            type="text"
            inputMode="decimal"
            className="mono money-input"
            placeholder="0,00"
            value={l.newCostUsd}
            onFocus={selectOnFocus}
            onChange={(e) => onChange({ newCostUsd: e.target.value })}
            onBlur={() => {
              const reading = readAmount(l.newCostUsd);
              if (reading.hint === null && reading.value !== null) {
                onChange({ newCostUsd: amountText(reading.value) });
              }
            }}
            aria-invalid={readAmount(l.newCostUsd).hint !== null}
          />
          {readAmount(l.newCostUsd).hint !== null && (
            <span className="field-hint field-hint-error">{readAmount(l.newCostUsd).hint}</span>
          )}
        </label>
        <div className="field">
          <span id={`qty-${l.variantId}`}>Cantidad recibida</span>
          <span className="qty-stepper" role="group" aria-labelledby={`qty-${l.variantId}`}>
            <button
              type="button"
              className="btn btn-light btn-small"
              aria-label="Menos"
              onClick={() => onChange({ qtyAdded: Math.max(1, l.qtyAdded - 1) })}
            >
              -
            </button>
            <NumberBox
              min={1}
              blankZero
              aria-label={`Cantidad recibida de ${l.productName} ${l.variantLabel}`}
              value={l.qtyAdded}
              read={readQty}
              onValueChange={(qtyAdded) => onChange({ qtyAdded })}
            />
            <button
              type="button"
              className="btn btn-light btn-small"
              aria-label="Más"
              onClick={() => onChange({ qtyAdded: l.qtyAdded + 1 })}
            >
              +
            </button>
          </span>
        </div>
      </div>
    </li>
  );
}
