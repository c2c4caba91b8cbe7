// "Reporte de Comisiones": per seller the completed sales of the range, the
// amount sold and the commission to pay, with the period's totals.

import type { ReactNode } from 'react';
import { STACKED_TABLE } from '../../components/stackedOnPhones';
import { formatUsd } from '../../lib/format';
import type { CommissionSummaryDto } from '../../lib/types';
import { REPORT_PRESETS, commissionTotals, percentText, presetRange, type ReportRange } from './staff';

const COLUMNS = [
  { header: 'Vendedora', align: 'left', className: '' },
  { header: 'Ventas', align: 'right', className: 'mono' },
  { header: 'Total Vendido', align: 'right', className: 'mono' },
  { header: '% Comisión', align: 'right', className: 'mono' },
  { header: 'Comisión a Pagar', align: 'right', className: 'mono bold' },
] as const;

// On phones each row becomes a card of "label  value" lines (see stackedOnPhones).
function Cell({ column, children }: { column: number; children: ReactNode }) {
  const c = COLUMNS[column];
  return (
    <td className={`align-${c.align} ${c.className}`}>
      <span className="stacked-label" data-label={c.header} aria-hidden="true" />
      <span className="stacked-value">{children}</span>
    </td>
  );
}

interface CommissionReportProps {
  rows: readonly CommissionSummaryDto[];
  range: ReportRange;
  onRange: (range: ReportRange) => void;
}

export function CommissionReport({ rows, range, onRange }: CommissionReportProps) {
  const totals = commissionTotals(rows);
  return (
    <section className="card staff-report" aria-labelledby="staff-report-title">
      <div className="staff-report-head">
        <h2 id="staff-report-title">Reporte de Comisiones</h2>
        <div className="staff-report-range">
          <div className="staff-presets" role="group" aria-label="Periodo del reporte">
            {REPORT_PRESETS.map((p) => {
              const preset = presetRange(p.id);
              const active = preset.from === range.from && preset.to === range.to;
              return (
                <button
                  key={p.id}
                  type="button"
                  aria-pressed={active}
                  className={`btn btn-small ${active ? 'btn-dark' : 'btn-light'}`}
                  onClick={() => onRange(preset)}
                >
                  {p.label}
                </button>
              );
            })}
          </div>
          <div className="staff-dates">
            <input type="date" aria-label="Desde" value={range.from} onChange={(e) => onRange({ ...range, from: e.target.value })} />
            <span className="muted">a</span>
            <input type="date" aria-label="Hasta" value={range.to} onChange={(e) => onRange({ ...range, to: e.target.value })} />
          </div>
        </div>
      </div>
      {rows.length === 0 ? (
        <p className="muted staff-empty">No hay vendedoras activas con comisión configurada en este equipo.</p>
      ) : (
        <div className={`data-table-box ${STACKED_TABLE}`}>
          <table className="data-table" aria-label="Comisiones del período">
            <thead>
              <tr>
                {COLUMNS.map((c) => (
                  <th key={c.header} scope="col" className={`align-${c.align}`}>
                    {c.header}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.seller_id}>
                  <Cell column={0}>{r.seller_name}</Cell>
                  <Cell column={1}>{r.sales_count}</Cell>
                  <Cell column={2}>{formatUsd(r.total_sold_usd)}</Cell>
                  <Cell column={3}>{percentText(r.commission_pct)}</Cell>
                  <Cell column={4}>{formatUsd(r.commission_earned_usd)}</Cell>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr className="staff-total">
                <Cell column={0}>Total del período</Cell>
                <Cell column={1}>{totals.salesCount}</Cell>
                <Cell column={2}>{formatUsd(totals.totalSoldUsd)}</Cell>
                <Cell column={3}>—</Cell>
                <Cell column={4}>{formatUsd(totals.commissionUsd)}</Cell>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </section>
  );
}
