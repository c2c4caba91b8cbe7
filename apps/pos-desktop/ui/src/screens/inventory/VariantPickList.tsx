// The hits of a variant search as a list to pick from: the product's name,
// a line about the variant, and an add button that says how many are
// already taken. Used by the merchandise entry and the label queue.

import type { ReactNode } from 'react';
import { VirtualList } from '../../components/VirtualList';
import type { VariantHit } from './variantSearch';

interface VariantPickListProps {
  label: string;
  hits: readonly VariantHit[];
  empty: ReactNode;
  /** The line under the product's name. */
  detail: (hit: VariantHit) => ReactNode;
  /** How many of the variant are already taken; 0 or undefined when none. */
  taken: (hit: VariantHit) => number | undefined;
  takenText: (qty: number) => string;
  onPick: (hit: VariantHit) => void;
}

export function VariantPickList({ label, hits, empty, detail, taken, takenText, onPick }: VariantPickListProps) {
  return (
    <VirtualList
      className="pick-list"
      label={label}
      items={hits}
      itemKey={(h) => h.variant.id as number}
      estimateHeight={58}
      empty={empty}
      renderItem={(h) => {
        const qty = taken(h);
        return (
          <div className="pick-row">
            <div className="pick-text">
              <div className="bold ellipsis">{h.product.name}</div>
              <div className="muted small">{detail(h)}</div>
            </div>
            <button type="button" className={`btn btn-small ${qty ? 'btn-dark' : 'btn-light'}`} onClick={() => onPick(h)}>
              {qty ? takenText(qty) : '+ Añadir'}
            </button>
          </div>
        );
      }}
    />
  );
}
