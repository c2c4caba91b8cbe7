// The latest sales recorded under a branch's code: this store's own, or
// those a remote branch's imported closings brought.

import { DataTable, type DataColumn } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatBs, formatDateTime, formatUsd } from '../../lib/format';
import type { BranchSummaryDto, SaleSummaryDto } from '../../lib/types';

interface BranchSalesTabProps {
  branch: BranchSummaryDto;
  sales: readonly SaleSummaryDto[];
}

const COLUMNS: DataColumn<SaleSummaryDto>[] = stackedOnPhones([
  { key: 'date', header: 'Fecha', cell: (s) => <span className="branch-nowrap">{formatDateTime(s.created_at)}</span> },
  { key: 'ticket', header: 'Ticket', cell: (s) => <span className="mono bold">{s.ticket_number}</span> },
  { key: 'register', header: 'Caja', cell: (s) => s.terminal_name },
  { key: 'customer', header: 'Cliente', cell: (s) => s.customer_name },
  { key: 'usd', header: 'Total USD', align: 'right', cell: (s) => <span className="mono bold branch-nowrap">{formatUsd(s.total_usd)}</span> },
  { key: 'bs', header: 'Total Bs', align: 'right', cell: (s) => <span className="mono branch-nowrap">{formatBs(s.total_bs)}</span> },
  {
    key: 'status',
    header: 'Estado',
    cell: (s) =>
      s.status === 'completed' ? (
        <span className="badge badge-emerald">Completada</span>
      ) : (
        <span className="badge branch-badge-void">Anulada</span>
      ),
  },
]);

export function BranchSalesTab({ branch, sales }: BranchSalesTabProps) {
  return (
    <div className="branch-tab-body">
      <DataTable
        label={`Ventas de ${branch.code}`}
        columns={COLUMNS}
        className={STACKED_TABLE}
        rows={sales}
        rowKey={(s) => s.id}
        empty={`Sin ventas registradas aún para ${branch.code}. Importe un cierre .cbxsync para ver movimientos remotos.`}
      />
    </div>
  );
}
