// One card per branch with today's figures, in the core's order (this
// store's own first). A click selects the branch and loads its details.

import { formatUsd } from '../../lib/format';
import type { BranchSummaryDto } from '../../lib/types';
import { lastReportText, placeLine } from './branchRules';

interface BranchCardsProps {
  branches: readonly BranchSummaryDto[];
  selectedId: number | null;
  onSelect: (branch: BranchSummaryDto) => void;
}

export function BranchCards({ branches, selectedId, onSelect }: BranchCardsProps) {
  return (
    <ul className="branch-cards" aria-label="Sucursales">
      {branches.map((b) => {
        const place = placeLine(b.city, b.address);
        const report = lastReportText(b.last_import_at);
        const selected = b.id === selectedId;
        return (
          <li key={b.id}>
            <button
              type="button"
              className={`branch-card ${selected ? 'branch-card-on' : ''}`}
              aria-pressed={selected}
              onClick={() => onSelect(b)}
            >
              <span className="branch-card-head">
                <span className="mono bold">{b.code}</span>
                <span className={`badge ${b.is_local ? 'badge-sky' : 'badge-grey'}`}>
                  {b.is_local ? 'Esta Tienda' : 'Sucursal Remota'}
                </span>
              </span>
              <span className="branch-card-name ellipsis">{b.name}</span>
              {place && <span className="branch-card-place muted small ellipsis">{place}</span>}
              <span className="branch-card-figures small">
                <span>{`Hoy: ${b.today_sales_count}`}</span>
                <span>{`Total: ${formatUsd(b.today_sales_usd)}`}</span>
                <span>{`Cajas: ${b.open_registers_count}`}</span>
                <span>{`Stock: ${b.total_units_stock} u.`}</span>
              </span>
              {report && <span className="branch-card-report small">{report}</span>}
            </button>
          </li>
        );
      })}
    </ul>
  );
}
