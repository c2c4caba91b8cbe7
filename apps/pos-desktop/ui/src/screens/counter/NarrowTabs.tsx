// The two tabs of the narrow counter, "Catálogo" and "Ticket", and the
// floating bar of the products tab that opens the ticket while the cart holds items.

import { formatUsd } from '../../lib/format';
import type { NarrowTab } from './counterState';

interface NarrowTabsProps {
  tab: NarrowTab;
  onTab: (tab: NarrowTab) => void;
  productCount: number;
  itemCount: number;
  /** The core's total, when it has priced the cart. */
  totalUsd: number | null;
}

export function NarrowTabs({ tab, onTab, productCount, itemCount, totalUsd }: NarrowTabsProps) {
  const tabButton = (id: NarrowTab, text: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      className={`pos-tab ${tab === id ? 'pos-tab-on' : ''}`}
      onClick={() => onTab(id)}
    >
      {text}
    </button>
  );
  return (
    <div className="pos-tabs" role="tablist" aria-label="Vista del mostrador">
      {tabButton('products', `Catálogo (${productCount})`)}
      {tabButton('ticket', `Ticket (${itemCount})${totalUsd !== null ? ` · ${formatUsd(totalUsd)}` : ''}`)}
    </div>
  );
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function FloatingChargeBar({ count, totalText, onOpen }: { count: number; totalText: string; onOpen: () => void }) {
  return (
    <button type="button" className="floating-bar" onClick={onOpen}>
      <span>
        {count} {plural(count, 'artículo', 'artículos')} · Cobrar {totalText}
      </span>
      <span aria-hidden="true">→</span>
    </button>
  );
}
