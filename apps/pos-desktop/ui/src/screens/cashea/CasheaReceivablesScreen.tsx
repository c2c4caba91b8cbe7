// The Cashea receivables view: every sale financed through Cashea leaves
// what Cashea owes the shop, less its merchant fee. The screen shows the
// totals still owed and already paid, and marks a receivable settled when
// the bank deposit arrives, with its reference. Cancelling the reference
// prompt cancels the settlement: nothing is sent.

import { useState } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { PromptDialog } from '../../components/PromptDialog';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { listCasheaReceivables, settleCasheaReceivable } from '../../lib/commands';
import { displayDate, formatUsd, localDateOf } from '../../lib/format';
import type { CasheaReceivableDto } from '../../lib/types';
import { casheaTotals } from './casheaTotals';
import './cashea.css';

export const SETTLE_QUESTION = 'Referencia de transferencia o nota de conciliación Cashea:';
export const SETTLE_DEFAULT_NOTE = 'Depositado en banco';

export function CasheaReceivablesScreen() {
  // A failed load keeps the list as it was and shows the core's text.
  const list = useLoader(async () => (await listCasheaReceivables()) ?? [], [] as CasheaReceivableDto[]);
  const receivables = list.data;
  const [settleError, setSettleError] = useState('');
  const [settling, setSettling] = useState<CasheaReceivableDto | null>(null);
  const { busy, run } = useAction((text) => {
    setSettling(null);
    setSettleError(text);
  });
  const error = settleError || list.error;

  const settle = (receivable: CasheaReceivableDto, note: string) =>
    run(async () => {
      await settleCasheaReceivable(receivable.id, note);
      setSettling(null);
      setSettleError('');
      await list.reload().catch(() => undefined);
    });

  const totals = casheaTotals(receivables);
  const columns: DataColumn<CasheaReceivableDto>[] = [
    { key: 'date', header: 'Fecha', cell: (r) => <span className="cashea-nowrap">{displayDate(localDateOf(r.created_at))}</span> },
    { key: 'ticket', header: 'Ticket', cell: (r) => <span className="mono bold cashea-nowrap">{r.ticket_number}</span> },
    { key: 'order', header: 'Orden Cashea', cell: (r) => <span className="mono">{r.order_ref}</span> },
    { key: 'financed', header: 'Financiado', align: 'right', cell: (r) => <span className="mono bold cashea-nowrap">{formatUsd(r.financed_usd)}</span> },
    {
      key: 'net',
      header: 'Neto Est.',
      align: 'right',
      cell: (r) => <span className="mono cashea-nowrap">{`${formatUsd(r.expected_net_usd)} (${r.mdr_percent}%)`}</span>,
    },
    {
      key: 'status',
      header: 'Estado',
      cell: (r) =>
        r.status === 'settled' ? (
          <span className="badge badge-emerald">Liquidado</span>
        ) : (
          <span className="badge cashea-badge-pending">Pendiente</span>
        ),
    },
    {
      key: 'action',
      header: 'Acción',
      cell: (r) =>
        r.status === 'pending' ? (
          <button type="button" className="btn btn-primary btn-small cashea-nowrap" onClick={() => setSettling(r)}>
            Marcar Liquidado
          </button>
        ) : (
          <span className="cashea-note">{r.settlement_note}</span>
        ),
    },
  ];

  return (
    <div className="cashea-screen">
      <div className="cashea-totals">
        <div className="cashea-total">
          <span className="tile-label">Por Cobrar Bruto Cashea</span>
          <span className="cashea-total-value mono">{formatUsd(totals.pendingFinancedUsd)}</span>
        </div>
        <div className="cashea-total cashea-total-net">
          <span className="tile-label">Neto Estimado (menos MDR)</span>
          <span className="cashea-total-value mono">{formatUsd(totals.pendingNetUsd)}</span>
        </div>
        <div className="cashea-total cashea-total-settled">
          <span className="tile-label">Liquidado Histórico</span>
          <span className="cashea-total-value mono">{formatUsd(totals.settledNetUsd)}</span>
        </div>
      </div>
      {error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      <DataTable
        label="Cuentas por Cobrar Cashea"
        className={STACKED_TABLE}
        columns={stackedOnPhones(columns)}
        rows={receivables}
        rowKey={(r) => r.id}
        empty="Aún no hay ventas financiadas con Cashea."
      />
      {settling && (
        <PromptDialog
          title={`Liquidar ${settling.ticket_number}`}
          label={SETTLE_QUESTION}
          initialValue={SETTLE_DEFAULT_NOTE}
          confirmLabel="Marcar Liquidado"
          busy={busy}
          onConfirm={(note) => void settle(settling, note)}
          onCancel={() => setSettling(null)}
        />
      )}
    </div>
  );
}
