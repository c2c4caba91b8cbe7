// The kardex subtab: the latest stock movements, newest first, filtered in
// the page by kind and by day.

import { DataTable } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatDateTime } from '../../lib/format';
import type { KardexEntryDto } from '../../lib/types';
import { KARDEX_FILTERS, filterKardex, movementLabel, qtyText, type KardexFilter } from './kardex';

export interface KardexView {
  filter: KardexFilter;
  day: string;
}

export const EMPTY_KARDEX_VIEW: KardexView = { filter: 'all', day: '' };

interface KardexTabProps {
  rows: readonly KardexEntryDto[];
  view: KardexView;
  onView: (view: KardexView) => void;
}

const COLUMNS = stackedOnPhones<KardexEntryDto>([
  { key: 'when', header: 'Fecha y hora', cell: (r) => <span className="mono small">{formatDateTime(r.created_at)}</span> },
  { key: 'product', header: 'Producto / Talla', cell: (r) => `${r.product_name} (${r.size}/${r.color})` },
  { key: 'type', header: 'Movimiento', cell: (r) => movementLabel(r.movement_type) },
  {
    key: 'qty',
    header: 'Cantidad',
    align: 'right',
    cell: (r) => <span className={`mono bold ${r.qty_delta > 0 ? 'qty-in' : 'qty-out'}`}>{qtyText(r.qty_delta)}</span>,
  },
  { key: 'user', header: 'Usuario', cell: (r) => r.user_name },
  { key: 'note', header: 'Nota', cell: (r) => <span className="muted small">{r.note}</span> },
]);

export function KardexTab({ rows, view, onView }: KardexTabProps) {
  const shown = filterKardex(rows, view.filter, view.day);
  return (
    <div className="inventory-stack">
      <div className="filter-row kardex-filters">
        <div className="segmented" role="group" aria-label="Tipo de movimiento">
          {KARDEX_FILTERS.map((f) => (
            <button
              key={f.id}
              type="button"
              aria-pressed={view.filter === f.id}
              className={`btn btn-small ${view.filter === f.id ? 'btn-dark' : 'btn-light'}`}
              onClick={() => onView({ ...view, filter: f.id })}
            >
              {f.label}
            </button>
          ))}
        </div>
        <span className="date-row">
          <input type="date" aria-label="Día del movimiento" value={view.day} onChange={(e) => onView({ ...view, day: e.target.value })} />
          {view.day && (
            <button type="button" className="btn btn-light btn-small" onClick={() => onView({ ...view, day: '' })}>
              Ver todos los días
            </button>
          )}
        </span>
      </div>
      <DataTable
        label="Kardex"
        className={`kardex-table ${STACKED_TABLE}`}
        columns={COLUMNS}
        rows={shown}
        rowKey={(r) => r.id}
        empty="Sin movimientos"
      />
    </div>
  );
}
