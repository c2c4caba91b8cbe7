// One label of the print queue: the variant, its code and price, and how
// many labels to print (typed, stepped, or one per unit in stock).

import { formatUsd } from '../../lib/format';
import { MAX_TYPED_LABELS, readLabelQty, setQty, type LabelQueueItem } from './labelQueue';
import { NumberBox } from './NumberBox';

interface LabelQueueRowProps {
  item: LabelQueueItem;
  onQueue: (update: (q: LabelQueueItem[]) => LabelQueueItem[]) => void;
}

export function LabelQueueRow({ item: i, onQueue }: LabelQueueRowProps) {
  return (
    <div className="queue-item">
      <div>
        <div className="bold">{i.productName}</div>
        <div className="muted small">
          {i.variantLabel} · <span className="mono">{i.code}</span> · {formatUsd(i.priceUsd)}
        </div>
      </div>
      <div className="queue-controls">
        {i.stock > 0 && (
          <button
            type="button"
            className="btn btn-light btn-small"
            onClick={() => onQueue((q) => setQty(q, i.variantId, i.stock))}
          >
            Stock ({i.stock})
          </button>
        )}
        <span className="qty-stepper">
          <button
            type="button"
            className="btn btn-light btn-small"
            aria-label="Menos"
            onClick={() => onQueue((q) => setQty(q, i.variantId, Math.max(1, i.qty - 1)))}
          >
            -
          </button>
          <NumberBox
            min={1}
            max={MAX_TYPED_LABELS}
            aria-label={`Etiquetas de ${i.productName} ${i.variantLabel}`}
            value={i.qty}
            read={readLabelQty}
            onValueChange={(qty) => onQueue((q) => setQty(q, i.variantId, qty))}
          />
          <button
            type="button"
            className="btn btn-light btn-small"
            aria-label="Más"
            onClick={() => onQueue((q) => setQty(q, i.variantId, Math.min(MAX_TYPED_LABELS, i.qty + 1)))}
          >
            +
          </button>
        </span>
        <button
          type="button"
          className="text-button"
          onClick={() => onQueue((q) => q.filter((x) => x.variantId !== i.variantId))}
        >
          Quitar
        </button>
      </div>
    </div>
  );
}
