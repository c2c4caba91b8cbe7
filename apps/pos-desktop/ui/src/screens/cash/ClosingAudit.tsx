// "Auditoría de Cierres": the latest closings as the core sends them,
// newest first, with what each drawer was short or over and the amounts the
// other payment methods should have brought (owners and supervisors). Under
// each channel's figure, the part its layaway payments brought, when any.
// Where the table's box is narrower than its ten columns (a 1024-1200 px
// till) the cashier folds under the register and the card terminal under
// Pago Móvil (cash.css). Phones get cards.

import { useId } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { foldColumns } from '../../components/foldColumns';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatBs, formatDateTime, formatUsd } from '../../lib/format';
import type { ClosedRegisterAuditDto } from '../../lib/types';
import {
  LAYAWAY_PART_LABEL,
  SHORT_LIMIT_BS,
  SHORT_LIMIT_USD,
  cashDifference,
  layawayPart,
  registerPlace,
} from './cashAudit';

interface ClosingAuditProps {
  closings: readonly ClosedRegisterAuditDto[];
  onPdf: (closing: ClosedRegisterAuditDto) => void;
}

function Difference({ declared, expected, limit }: { declared: number; expected: number; limit: number }) {
  const d = cashDifference(declared, expected, limit);
  return <span className={`mono bold ${d.short ? 'cash-short' : ''}`}>{d.text}</span>;
}

// The words wrap where the column is narrow (a 1024 px till); the amount
// stays on one line.
function LayawayPart({ amount, format }: { amount: number; format: (n: number) => string }) {
  if (!layawayPart(amount, format)) return null;
  return (
    <span className="cash-layaway-part">
      {LAYAWAY_PART_LABEL} <span className="cash-nowrap">{format(amount)}</span>
    </span>
  );
}

// Each folds into the column named beside it.
const FOLDS = [
  { column: 'cashier', into: 'place' },
  { column: 'punto', into: 'pago-movil' },
];

export function ClosingAudit({ closings, onPdf }: ClosingAuditProps) {
  const id = useId();
  const columns: DataColumn<ClosedRegisterAuditDto>[] = [
    { key: 'closed', header: 'Cierre', cell: (c) => formatDateTime(c.closed_at) },
    { key: 'place', header: 'Caja / Terminal', cell: (c) => registerPlace(c.branch_code, c.terminal_name) },
    { key: 'cashier', header: 'Cajero', cell: (c) => c.closed_by_name },
    {
      key: 'diff-usd',
      header: 'Dif. Efectivo $',
      align: 'right',
      cell: (c) => (
        <>
          <Difference declared={c.declared_cash_usd} expected={c.expected_cash_usd} limit={SHORT_LIMIT_USD} />
          <LayawayPart amount={c.layaway_cash_usd} format={formatUsd} />
        </>
      ),
    },
    {
      key: 'diff-bs',
      header: 'Dif. Efectivo Bs',
      align: 'right',
      cell: (c) => (
        <>
          <Difference declared={c.declared_cash_bs} expected={c.expected_cash_bs} limit={SHORT_LIMIT_BS} />
          <LayawayPart amount={c.layaway_cash_bs} format={formatBs} />
        </>
      ),
    },
    {
      key: 'pago-movil',
      header: 'Pago Móvil (Bs.)',
      align: 'right',
      cell: (c) => (
        <>
          <span className="mono cash-nowrap">{formatBs(c.expected_pago_movil_bs)}</span>
          <LayawayPart amount={c.layaway_pago_movil_bs} format={formatBs} />
        </>
      ),
    },
    {
      key: 'punto',
      header: 'Punto (Bs.)',
      align: 'right',
      cell: (c) => (
        <>
          <span className="mono cash-nowrap">{formatBs(c.expected_punto_bs)}</span>
          <LayawayPart amount={c.layaway_punto_bs} format={formatBs} />
        </>
      ),
    },
    {
      key: 'binance-cashea',
      header: 'Binance / Cashea',
      align: 'right',
      cell: (c) => (
        <>
          <span className="mono cash-nowrap">{formatUsd(c.expected_binance_usd + c.expected_cashea_usd)}</span>
          <LayawayPart amount={c.layaway_binance_usd} format={formatUsd} />
        </>
      ),
    },
    { key: 'notes', header: 'Notas', cell: (c) => <span className="cash-notes-cell">{c.close_notes}</span> },
    {
      key: 'report',
      header: 'Reporte',
      align: 'center',
      cell: (c) => (
        <button type="button" className="btn btn-light btn-small" onClick={() => onPdf(c)}>
          PDF
        </button>
      ),
    },
  ];
  return (
    <section className="cash-block cash-audit" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Auditoría de Cierres (Solo Dueño/Supervisor)</h2>
      <DataTable
        label="Auditoría de Cierres"
        className={STACKED_TABLE}
        columns={foldColumns(stackedOnPhones(columns), FOLDS)}
        rows={closings}
        rowKey={(c) => c.id}
      />
    </section>
  );
}
