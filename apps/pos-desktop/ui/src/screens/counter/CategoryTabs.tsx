// The category tabs ("Todo" first) and, after a sale, the button that opens
// its receipt again: "Ticket {number}" from 640 px wide, "Recibo" below.

import type { SaleSummaryDto } from '../../lib/types';
import { tabLabel } from './catalogue';

interface CategoryTabsProps {
  tabs: readonly string[];
  current: string;
  onChoose: (tab: string) => void;
  lastSale: SaleSummaryDto | null;
  onOpenReceipt: () => void;
}

export function CategoryTabs({ tabs, current, onChoose, lastSale, onOpenReceipt }: CategoryTabsProps) {
  return (
    <div className="category-row">
      <div className="category-tabs" role="group" aria-label="Categorías">
        {tabs.map((tab) => (
          <button
            key={tab}
            type="button"
            className={`category-tab ${tab === current ? 'category-tab-on' : ''}`}
            aria-pressed={tab === current}
            onClick={() => onChoose(tab)}
          >
            {tabLabel(tab)}
          </button>
        ))}
      </div>
      {lastSale && (
        <button type="button" className="btn btn-dark btn-small receipt-button" onClick={onOpenReceipt}>
          <span className="receipt-button-long">Ticket {lastSale.ticket_number}</span>
          <span className="receipt-button-short">Recibo</span>
        </button>
      )}
    </div>
  );
}
