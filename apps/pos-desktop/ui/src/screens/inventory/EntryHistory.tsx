// The history of merchandise entries by day, by range or whole: three
// figures and the recorded batches, each opening to its lines and a button
// that queues the batch's labels. A batch may hold thousands of lines (a
// spreadsheet import), so its table draws only the rows in view, and the
// history draws again only when its own data changes, not on every
// keystroke of the search above it.

import { memo } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { displayDate, todayLocalDate } from '../../lib/format';
import type { MerchandiseBatchDto, MerchandiseBatchItemDto } from '../../lib/types';
import { HISTORY_MODES, periodText, plural, type HistoryMode, type HistoryView } from './entryHistory';

interface EntryHistoryProps {
  view: HistoryView;
  onMode: (mode: HistoryMode) => void;
  onDates: (dates: Partial<Pick<HistoryView, 'day' | 'from' | 'to'>>) => void;
  onToggle: (batchKey: string) => void;
  onBatchLabels: (batch: MerchandiseBatchDto) => void;
}

const BATCH_COLUMNS: DataColumn<MerchandiseBatchItemDto>[] = [
  { key: 'product', header: 'Producto / Variante', cell: (i) => `${i.product_name} (${i.size}/${i.color})` },
  { key: 'sku', header: 'SKU', cell: (i) => <span className="mono">{i.sku}</span> },
  { key: 'added', header: 'Asignado', align: 'right', cell: (i) => <span className="mono">+{i.qty_added}</span> },
  { key: 'stock', header: 'Stock actual', align: 'right', cell: (i) => <span className="mono">{i.current_stock}</span> },
];

export const EntryHistory = memo(function EntryHistory({ view, onMode, onDates, onToggle, onBatchLabels }: EntryHistoryProps) {
  const data = view.data;
  const today = todayLocalDate();
  return (
    <section className="card" aria-labelledby="history-title">
      <div className="column-head">
        <div>
          <h2 id="history-title">Registro de Mercancía Ingresada por Día</h2>
          <p className="muted small">
            Consulta cuántas unidades y qué productos se asignaron al inventario en una fecha o rango específico.
          </p>
        </div>
        <div className="history-controls">
          <div className="segmented" role="group" aria-label="Periodo del registro">
            {HISTORY_MODES.map((m) => (
              <button
                key={m.mode}
                type="button"
                aria-pressed={view.mode === m.mode}
                className={`btn btn-small ${view.mode === m.mode ? 'btn-dark' : 'btn-light'}`}
                onClick={() => onMode(m.mode)}
              >
                {m.label}
              </button>
            ))}
          </div>
          {view.mode === 'day' && (
            <span className="date-row">
              <input type="date" aria-label="Día" value={view.day} onChange={(e) => onDates({ day: e.target.value })} />
              {view.day !== today && (
                <button type="button" className="btn btn-light btn-small" onClick={() => onDates({ day: today })}>
                  Hoy
                </button>
              )}
            </span>
          )}
          {view.mode === 'range' && (
            <span className="date-row">
              <input type="date" aria-label="Desde" value={view.from} onChange={(e) => onDates({ from: e.target.value })} />
              <span>a</span>
              <input type="date" aria-label="Hasta" value={view.to} onChange={(e) => onDates({ to: e.target.value })} />
            </span>
          )}
        </div>
      </div>

      <div className="figure-cards">
        <div className="figure-card">
          <span className="figure-label">Mercancía Asignada</span>
          <span className="figure-value">+{data?.total_units ?? 0} unidades</span>
          <span className="muted small">{periodText(view)}</span>
        </div>
        <div className="figure-card">
          <span className="figure-label">Lotes Registrados</span>
          <span className="figure-value">{data?.total_batches ?? 0}</span>
          <span className="muted small">Cargas / facturas ingresadas</span>
        </div>
        <div className="figure-card">
          <span className="figure-label">Productos Recibidos</span>
          <span className="figure-value">{data?.total_lines ?? 0}</span>
          <span className="muted small">Líneas de variantes sumadas</span>
        </div>
      </div>

      {!data || data.batches.length === 0 ? (
        <p className="empty-note">No hay ingresos de mercancía registrados para la fecha seleccionada.</p>
      ) : (
        <ul className="row-list" aria-label="Lotes ingresados">
          {data.batches.map((b) => {
            const open = view.expanded.has(b.batch_key);
            return (
              <li key={b.batch_key} className="batch">
                <button type="button" className="batch-head" aria-expanded={open} onClick={() => onToggle(b.batch_key)}>
                  <span className="batch-head-text">
                    <span className="bold">
                      {displayDate(b.local_date)} · {b.local_time}
                    </span>
                    <span>{b.note || 'Compra / Ingreso de mercancía'}</span>
                    <span className="muted small">
                      Registrado por {b.user_name} · {b.items_count} {plural(b.items_count, 'producto', 'productos')}
                    </span>
                  </span>
                  <span className="batch-units">+{b.total_units} uds</span>
                </button>
                {open && (
                  <div className="batch-body">
                    <DataTable
                      label={`Lote ${displayDate(b.local_date)} ${b.local_time}`}
                      columns={BATCH_COLUMNS}
                      rows={b.items}
                      rowKey={(i) => i.movement_id}
                      maxHeight={360}
                      estimateRowHeight={38}
                    />
                    <div className="button-row">
                      <button type="button" className="btn btn-light btn-small" onClick={() => onBatchLabels(b)}>
                        Imprimir Etiquetas del Lote (+{b.total_units})
                      </button>
                    </div>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
});
