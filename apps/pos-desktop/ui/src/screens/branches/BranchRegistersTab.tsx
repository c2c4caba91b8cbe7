// A branch's open registers and its closings, from the lists of every
// branch the screen loaded (a register without a code is the first store's).

import { DataTable, type DataColumn } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatBs, formatDateTime, formatUsd } from '../../lib/format';
import type { ActiveRegisterDto, BranchSummaryDto, ClosedRegisterAuditDto } from '../../lib/types';

interface BranchRegistersTabProps {
  branch: BranchSummaryDto;
  open: readonly ActiveRegisterDto[];
  closed: readonly ClosedRegisterAuditDto[];
}

const OPEN_COLUMNS: DataColumn<ActiveRegisterDto>[] = stackedOnPhones([
  { key: 'terminal', header: 'Caja / Terminal', cell: (r) => <span className="bold">{r.terminal_name}</span> },
  { key: 'cashier', header: 'Cajero', cell: (r) => r.opened_by_name },
  { key: 'opened', header: 'Apertura', cell: (r) => <span className="branch-nowrap">{formatDateTime(r.opened_at)}</span> },
  { key: 'sales', header: 'Ventas', align: 'right', cell: (r) => <span className="mono">{r.sales_count}</span> },
  { key: 'usd', header: 'Vendido USD', align: 'right', cell: (r) => <span className="mono bold branch-nowrap">{formatUsd(r.total_sold_usd)}</span> },
  { key: 'bs', header: 'Vendido Bs', align: 'right', cell: (r) => <span className="mono branch-nowrap">{formatBs(r.total_sold_bs)}</span> },
]);

const CLOSED_COLUMNS: DataColumn<ClosedRegisterAuditDto>[] = stackedOnPhones([
  { key: 'terminal', header: 'Caja / Terminal', cell: (c) => <span className="bold">{c.terminal_name}</span> },
  { key: 'closed', header: 'Cierre', cell: (c) => <span className="branch-nowrap">{formatDateTime(c.closed_at)}</span> },
  { key: 'by', header: 'Responsable', cell: (c) => c.closed_by_name },
  {
    key: 'cash',
    header: 'Efec. USD (Esp / Decl)',
    align: 'right',
    cell: (c) => (
      <span className="mono branch-nowrap">
        {formatUsd(c.expected_cash_usd)} / <strong>{formatUsd(c.declared_cash_usd)}</strong>
      </span>
    ),
  },
  {
    key: 'bs',
    header: 'Pago Móvil + Punto Bs',
    align: 'right',
    cell: (c) => <span className="mono branch-nowrap">{formatBs(c.declared_pago_movil_bs + c.declared_punto_bs)}</span>,
  },
  {
    key: 'digital',
    header: 'Binance / Cashea USD',
    align: 'right',
    cell: (c) => <span className="mono branch-nowrap">{formatUsd(c.declared_binance_usd + c.declared_cashea_usd)}</span>,
  },
]);

export function BranchRegistersTab({ branch, open, closed }: BranchRegistersTabProps) {
  const code = branch.code;
  return (
    <div className="branch-tab-body">
      <h3 className="branch-subtitle">{`Cajas Abiertas en ${code} (${open.length})`}</h3>
      <DataTable
        label={`Cajas abiertas en ${code}`}
        columns={OPEN_COLUMNS}
        className={STACKED_TABLE}
        rows={open}
        rowKey={(r) => r.id}
        empty={`No hay cajas abiertas registradas en ${code}.`}
      />
      <h3 className="branch-subtitle">{`Cierres de Caja en ${code} (${closed.length})`}</h3>
      <DataTable
        label={`Cierres de caja en ${code}`}
        columns={CLOSED_COLUMNS}
        className={STACKED_TABLE}
        rows={closed}
        rowKey={(c) => c.id}
        empty={`Aún no hay cierres registrados en ${code}.`}
      />
    </div>
  );
}
