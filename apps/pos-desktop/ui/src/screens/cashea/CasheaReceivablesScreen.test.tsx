import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type { CasheaReceivableDto } from '../../lib/types';
import { installFakeCore, type Handler } from '../../test/fakeCore';
import { CasheaReceivablesScreen } from './CasheaReceivablesScreen';

const receivable = (r: Partial<CasheaReceivableDto> & { id: number }): CasheaReceivableDto => ({
  sale_id: r.id,
  ticket_number: `CBX-00${r.id}`,
  order_ref: `CSH-${r.id}`,
  financed_usd: 0,
  mdr_percent: 8,
  expected_net_usd: 0,
  status: 'pending',
  settled_at: null,
  settlement_note: '',
  // noon in Caracas, so the local date is the same day
  created_at: '2026-03-05T16:00:00Z',
  ...r,
});

const LIST = [
  receivable({ id: 3, financed_usd: 70, expected_net_usd: 64.4 }),
  receivable({ id: 2, financed_usd: 30, expected_net_usd: 27.6 }),
  receivable({ id: 1, financed_usd: 50, expected_net_usd: 46, status: 'settled', settlement_note: 'Ref 8812' }),
];

function open(handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({ list_cashea_receivables: () => LIST, ...handlers });
  render(
    <ToastProvider>
      <CasheaReceivablesScreen />
    </ToastProvider>,
  );
  return { core, ui: userEvent.setup() };
}

const rowOf = async (ticket: string) => (await screen.findByText(ticket)).closest('tr') as HTMLElement;
const totalOf = (label: string) => screen.getByText(label).parentElement as HTMLElement;

// Typing through user-event is slow on a busy machine: a wider limit than the default.
describe('CasheaReceivablesScreen', { timeout: 20_000 }, () => {
  it('adds up what is owed and what was paid, and draws each receivable', async () => {
    open();
    await rowOf('CBX-003');
    expect(totalOf('Por Cobrar Bruto Cashea')).toHaveTextContent('$100,00');
    expect(totalOf('Neto Estimado (menos MDR)')).toHaveTextContent('$92,00');
    expect(totalOf('Liquidado Histórico')).toHaveTextContent('$46,00');

    const headers = within(screen.getByRole('table')).getAllByRole('columnheader').map((h) => h.textContent);
    expect(headers).toEqual(['Fecha', 'Ticket', 'Orden Cashea', 'Financiado', 'Neto Est.', 'Estado', 'Acción']);
    const pending = within(await rowOf('CBX-003')).getAllByRole('cell').map((c) => c.textContent);
    expect(pending).toEqual(['05/03/2026', 'CBX-003', 'CSH-3', '$70,00', '$64,40 (8%)', 'Pendiente', 'Marcar Liquidado']);
    const settled = within(await rowOf('CBX-001')).getAllByRole('cell').map((c) => c.textContent);
    expect(settled.slice(5)).toEqual(['Liquidado', 'Ref 8812']);
    expect(within(await rowOf('CBX-001')).queryByRole('button')).toBeNull();
  });

  it('with no receivables says so across the table', async () => {
    open({ list_cashea_receivables: () => [] });
    const cell = await screen.findByText('Aún no hay ventas financiadas con Cashea.');
    expect(cell).toHaveAttribute('colspan', '7');
    expect(totalOf('Por Cobrar Bruto Cashea')).toHaveTextContent('$0,00');
  });

  it('settles with the note as typed and loads the list again', async () => {
    let settled = false;
    const { core, ui } = open({
      list_cashea_receivables: () =>
        settled ? LIST.map((r) => (r.id === 2 ? { ...r, status: 'settled', settlement_note: 'Transf. 0042' } : r)) : LIST,
      settle_cashea_receivable: () => {
        settled = true;
        return null;
      },
    });
    await ui.click(within(await rowOf('CBX-002')).getByRole('button', { name: 'Marcar Liquidado' }));
    const dialog = screen.getByRole('dialog');
    const field = within(dialog).getByLabelText('Referencia de transferencia o nota de conciliación Cashea:');
    expect(field).toHaveValue('Depositado en banco');
    await ui.clear(field);
    await ui.type(field, 'Transf. 0042 ');
    await ui.click(within(dialog).getByRole('button', { name: 'Marcar Liquidado' }));

    expect(await screen.findByText('Transf. 0042')).toBeInTheDocument();
    expect(core.argsOf('settle_cashea_receivable')).toEqual([{ id: 2, settlementNote: 'Transf. 0042 ' }]);
    expect(totalOf('Liquidado Histórico')).toHaveTextContent('$73,60');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('an emptied note still settles; a cancelled prompt sends nothing', async () => {
    const { core, ui } = open({ settle_cashea_receivable: () => null });
    await ui.click(within(await rowOf('CBX-003')).getByRole('button', { name: 'Marcar Liquidado' }));
    await ui.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(core.argsOf('settle_cashea_receivable')).toEqual([]);

    await ui.click(within(await rowOf('CBX-003')).getByRole('button', { name: 'Marcar Liquidado' }));
    await ui.clear(within(screen.getByRole('dialog')).getByRole('textbox'));
    await ui.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Marcar Liquidado' }));
    await waitFor(() => expect(core.argsOf('settle_cashea_receivable')).toEqual([{ id: 3, settlementNote: '' }]));
  });

  it('failures of loading and settling show the core text under the totals and keep the list', async () => {
    const denied = 'Permiso denegado: su rol actual no tiene autorización para esta acción.';
    const { ui } = open({
      settle_cashea_receivable: () => {
        throw denied;
      },
    });
    await ui.click(within(await rowOf('CBX-003')).getByRole('button', { name: 'Marcar Liquidado' }));
    await ui.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Marcar Liquidado' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(denied);
    expect(screen.getByText('CBX-003')).toBeInTheDocument();
  });

  it('a failed first load shows its text', async () => {
    open({
      list_cashea_receivables: () => {
        throw 'La base de datos está ocupada.';
      },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('La base de datos está ocupada.');
    expect(screen.getByText('Aún no hay ventas financiadas con Cashea.')).toBeInTheDocument();
  });
});
