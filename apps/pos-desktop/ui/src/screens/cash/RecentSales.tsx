// "Últimas Ventas": the newest sales of the shop with their ticket PDF and
// reprint, and, for owners and supervisors, the void of a completed sale.
// Where the table's box is narrower than its nine columns (a 1024-1200 px
// till) the register folds under the ticket, the tariff under the customer
// and the bolivar total under the dollar one; narrower still, the seller
// joins the customer and the actions wrap (cash.css). Phones get cards.

import { useId } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { foldColumns } from '../../components/foldColumns';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatBs, formatUsd } from '../../lib/format';
import type { SaleSummaryDto } from '../../lib/types';
import { registerPlace } from './cashAudit';

interface RecentSalesProps {
  sales: readonly SaleSummaryDto[];
  canVoid: boolean;
  onPdf: (sale: SaleSummaryDto) => void;
  onPrint: (sale: SaleSummaryDto) => void;
  onVoid: (sale: SaleSummaryDto) => void;
}

export const tariffLabel = (tariff: string): string => (tariff === 'list2_foreign' ? 'Lista 2 Divisas' : 'Lista BCV');
export const saleStatusLabel = (status: string): string => (status === 'completed' ? 'Completada' : 'Anulada');

// Each folds into the column named beside it, in the order they fold.
const FOLDS = [
  { column: 'register', into: 'ticket' },
  { column: 'tariff', into: 'customer' },
  { column: 'bs', into: 'usd' },
  { column: 'seller', into: 'customer' },
];

export function RecentSales({ sales, canVoid, onPdf, onPrint, onVoid }: RecentSalesProps) {
  const id = useId();
  const columns: DataColumn<SaleSummaryDto>[] = [
    { key: 'ticket', header: 'Ticket', cell: (s) => <span className="mono bold cash-ticket">{s.ticket_number}</span> },
    { key: 'register', header: 'Caja', cell: (s) => <span className="cash-nowrap">{registerPlace(s.branch_code, s.terminal_name)}</span> },
    { key: 'customer', header: 'Cliente', cell: (s) => s.customer_name },
    { key: 'tariff', header: 'Tarifa', cell: (s) => tariffLabel(s.tariff_applied) },
    { key: 'usd', header: 'Total USD', align: 'right', cell: (s) => <span className="mono bold cash-nowrap">{formatUsd(s.total_usd)}</span> },
    { key: 'bs', header: 'Total Bs', align: 'right', cell: (s) => <span className="mono cash-nowrap">{formatBs(s.total_bs)}</span> },
    { key: 'seller', header: 'Vendedora', cell: (s) => s.seller_name || '—' },
    {
      key: 'status',
      header: 'Estado',
      cell: (s) => (
        <span className={`badge ${s.status === 'completed' ? 'badge-emerald' : 'cash-badge-void'}`}>
          {saleStatusLabel(s.status)}
        </span>
      ),
    },
    {
      key: 'actions',
      header: 'Comprobante / Acción',
      cell: (s) => (
        <div className="cash-sale-actions">
          <button type="button" className="btn btn-light btn-small" title="Descargar y abrir ticket PDF" onClick={() => onPdf(s)}>
            PDF
          </button>
          <button type="button" className="btn btn-light btn-small" title="Enviar a impresora térmica" onClick={() => onPrint(s)}>
            Imprimir
          </button>
          {canVoid && s.status === 'completed' && (
            <button type="button" className="btn btn-danger btn-small" onClick={() => onVoid(s)}>
              Anular
            </button>
          )}
        </div>
      ),
    },
  ];
  return (
    <section className="cash-block cash-recent" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Últimas Ventas</h2>
      <DataTable
        label="Últimas Ventas"
        className={STACKED_TABLE}
        columns={foldColumns(stackedOnPhones(columns), FOLDS)}
        rows={sales}
        rowKey={(s) => s.id}
        empty="Aún no hay ventas registradas."
      />
    </section>
  );
}
