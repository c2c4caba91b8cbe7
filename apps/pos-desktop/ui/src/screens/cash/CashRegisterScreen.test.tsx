import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type { ActiveRegisterDto, ActiveUser, ClosedRegisterAuditDto, SaleSummaryDto } from '../../lib/types';
import { NOT_AVAILABLE, deferred, installFakeCore, type Handler } from '../../test/fakeCore';
import { CASHIER, OPEN_REGISTER, OWNER } from '../../test/fixtures';
import { CashRegisterScreen } from './CashRegisterScreen';

const SUPERVISOR: ActiveUser = { ...OWNER, id: 3, full_name: 'Sara Supervisora', role: 'supervisor' };

const REGISTER: ActiveRegisterDto = { ...OPEN_REGISTER, sales_count: 3, total_sold_usd: 75, total_sold_bs: 3000 };

const sale = (s: Partial<SaleSummaryDto> & { id: number }): SaleSummaryDto => ({
  ticket_number: `CBX-000${s.id}`,
  branch_code: 'SUC-01',
  terminal_name: 'Caja #1',
  customer_name: 'Cliente',
  tariff_applied: 'list1_bcv',
  bcv_rate_applied: 40,
  total_usd: 25,
  total_bs: 1000,
  discount_usd: 0,
  change_given_usd: 0,
  change_given_bs: 0,
  status: 'completed',
  cashier_name: 'Ana Cajera',
  seller_name: null,
  created_at: '2026-03-05T13:00:00Z',
  ...s,
});

const closing = (c: Partial<ClosedRegisterAuditDto> & { id: number }): ClosedRegisterAuditDto => ({
  branch_code: 'SUC-01',
  terminal_name: 'Caja #1',
  opened_at: '2026-03-05T12:00:00Z',
  closed_at: '2026-03-05T22:00:00Z',
  opened_by_name: 'Ana Cajera',
  closed_by_name: 'Ana Cajera',
  show_audit_numbers: true,
  declared_cash_usd: 100,
  expected_cash_usd: 100,
  declared_cash_bs: 0,
  expected_cash_bs: 0,
  declared_pago_movil_bs: 0,
  expected_pago_movil_bs: 0,
  declared_punto_bs: 0,
  expected_punto_bs: 0,
  declared_binance_usd: 0,
  expected_binance_usd: 0,
  declared_cashea_usd: 0,
  expected_cashea_usd: 0,
  close_notes: '',
  layaway_cash_usd: 0,
  layaway_cash_bs: 0,
  layaway_pago_movil_bs: 0,
  layaway_punto_bs: 0,
  layaway_binance_usd: 0,
  ...c,
});

const SALES = [
  sale({ id: 2, tariff_applied: 'list2_foreign', seller_name: 'Luisa', total_usd: 30, total_bs: 1200 }),
  sale({ id: 1, status: 'voided' }),
];

function open(user: ActiveUser, handlers: Record<string, Handler> = {}, register: ActiveRegisterDto | null = null) {
  const core = installFakeCore({
    list_recent_sales: () => SALES,
    list_closed_registers: () => [],
    list_all_open_registers: () => [],
    ...handlers,
  });
  const onRegisterChanged = vi.fn();
  const view = render(
    <ToastProvider>
      <CashRegisterScreen user={user} activeRegister={register} onRegisterChanged={onRegisterChanged} />
    </ToastProvider>,
  );
  const rerender = (next: ActiveRegisterDto | null) =>
    view.rerender(
      <ToastProvider>
        <CashRegisterScreen user={user} activeRegister={next} onRegisterChanged={onRegisterChanged} />
      </ToastProvider>,
    );
  return { core, onRegisterChanged, rerender, ui: userEvent.setup() };
}

const salesTable = () => screen.findByRole('table', { name: 'Últimas Ventas' });
const rowOf = async (ticket: string) => (await screen.findByText(ticket)).closest('tr') as HTMLElement;

// Typing through user-event is slow on a busy machine: a wider limit than the default.
// Each column's own content: narrow tables also draw folded copies of some columns in another's cell.
const own = (cell: HTMLElement) => {
  const copy = cell.cloneNode(true) as HTMLElement;
  copy.querySelectorAll('.folded').forEach((f) => f.remove());
  return copy.textContent;
};

describe('CashRegisterScreen', { timeout: 20_000 }, () => {
  it.each([
    ['owner', true, OWNER],
    ['supervisor', true, SUPERVISOR],
    ['cashier', false, CASHIER],
  ])('the %s: monitor and audit shown %s; recent sales always', async (_, privileged, user) => {
    const { core } = open(user, {
      list_all_open_registers: () => [REGISTER],
      list_closed_registers: () => [closing({ id: 9 })],
    });
    await salesTable();
    await rowOf('CBX-0002');
    expect(core.argsOf('list_recent_sales')).toEqual([{ limit: 30 }]);
    if (privileged) {
      await screen.findByText('Monitor de Cajas Abiertas en Tienda (1)');
      await screen.findByText('Auditoría de Cierres (Solo Dueño/Supervisor)');
    } else {
      expect(screen.queryByText(/Monitor de Cajas Abiertas/)).toBeNull();
      expect(screen.queryByText(/Auditoría de Cierres/)).toBeNull();
    }
    expect(core.argsOf('list_closed_registers')).toHaveLength(privileged ? 1 : 0);
    expect(core.argsOf('list_all_open_registers')).toHaveLength(privileged ? 1 : 0);
    expect(within(await rowOf('CBX-0002')).getByRole('button', { name: 'PDF' })).toBeInTheDocument();
    expect(within(await rowOf('CBX-0002')).getByRole('button', { name: 'Imprimir' })).toBeInTheDocument();
    expect(within(await rowOf('CBX-0002')).queryByRole('button', { name: 'Anular' }) !== null).toBe(privileged);
    // a voided sale never offers the void again
    expect(within(await rowOf('CBX-0001')).queryByRole('button', { name: 'Anular' })).toBeNull();
  });

  it('draws the monitor cards and the recent sales columns', async () => {
    open(OWNER, { list_all_open_registers: () => [REGISTER] });
    const card = (await screen.findByText('Turno #4')).closest('li') as HTMLElement;
    expect(card).toHaveTextContent('SUC-01 · Caja #1');
    expect(card).toHaveTextContent('Cajero: Ana Cajera');
    expect(card).toHaveTextContent('3 ventas');
    expect(card).toHaveTextContent('$75,00 (Bs. 3.000,00)');

    const cells = within(await rowOf('CBX-0002'))
      .getAllByRole('cell')
      .slice(0, 8)
      .map(own);
    expect(cells).toEqual(['CBX-0002', 'SUC-01 · Caja #1', 'Cliente', 'Lista 2 Divisas', '$30,00', 'Bs. 1.200,00', 'Luisa', 'Completada']);
    const voided = within(await rowOf('CBX-0001')).getAllByRole('cell').map(own);
    expect(voided.slice(3, 8)).toEqual(['Lista BCV', '$25,00', 'Bs. 1.000,00', '—', 'Anulada']);
  });

  it('with nothing open the monitor says so', async () => {
    open(OWNER);
    expect(await screen.findByText('Ninguna caja tiene turno abierto actualmente en la tienda.')).toBeInTheDocument();
    expect(screen.getByText('Monitor de Cajas Abiertas en Tienda (0)')).toBeInTheDocument();
    // no closings yet: no audit table
    expect(screen.queryByText('Auditoría de Cierres (Solo Dueño/Supervisor)')).toBeNull();
  });

  it('the audit shows under each channel what layaway payments brought, and nothing where they brought none', async () => {
    open(OWNER, {
      list_closed_registers: () => [
        closing({
          id: 4,
          declared_cash_usd: 88,
          expected_cash_usd: 88,
          expected_pago_movil_bs: 1200,
          expected_binance_usd: 5,
          layaway_cash_usd: 20,
          layaway_pago_movil_bs: 800,
          layaway_binance_usd: 5,
        }),
      ],
    });
    const table = await screen.findByRole('table', { name: 'Auditoría de Cierres' });
    const cells = within(within(table).getAllByRole('row')[1]).getAllByRole('cell');
    expect(cells.slice(3, 8).map(own)).toEqual([
      '+0,00Abonos de apartados: $20,00',
      '+0,00',
      'Bs. 1.200,00Abonos de apartados: Bs. 800,00',
      'Bs. 0,00',
      '$5,00Abonos de apartados: $5,00',
    ]);
    expect(cells[3].querySelector('.cash-layaway-part')).toHaveTextContent('Abonos de apartados: $20,00');
  });

  it('the audit shows differences with their sign, red only past the tolerance', async () => {
    open(OWNER, {
      list_closed_registers: () => [
        closing({ id: 3, declared_cash_usd: 95, expected_cash_usd: 100, declared_cash_bs: 999.5, expected_cash_bs: 1000 }),
        closing({
          id: 2,
          declared_cash_usd: 100.04,
          expected_cash_usd: 100,
          declared_cash_bs: 900,
          expected_cash_bs: 1000,
          expected_pago_movil_bs: 1500,
          expected_punto_bs: 250.5,
          expected_binance_usd: 10,
          expected_cashea_usd: 64.4,
          close_notes: 'faltó un billete',
        }),
      ],
    });
    const table = await screen.findByRole('table', { name: 'Auditoría de Cierres' });
    const rows = within(table).getAllByRole('row').slice(1);
    const cellsOf = (row: HTMLElement) => within(row).getAllByRole('cell');
    const [first, second] = rows.map(cellsOf);
    expect(within(first[3]).getByText('-5,00')).toHaveClass('cash-short');
    expect(within(first[4]).getByText('-0,50')).not.toHaveClass('cash-short');
    expect(second.map(own)).toEqual([
      expect.stringMatching(/^05\/03\/2026 \d\d:\d\d$/),
      'SUC-01 · Caja #1',
      'Ana Cajera',
      '+0,04',
      '-100,00',
      'Bs. 1.500,00',
      'Bs. 250,50',
      '$74,40',
      'faltó un billete',
      'PDF',
    ]);
    expect(within(second[3]).getByText('+0,04')).not.toHaveClass('cash-short');
    expect(within(second[4]).getByText('-100,00')).toHaveClass('cash-short');
  });

  it('opens the shift with amounts read by the decimal comma rule', async () => {
    const { core, onRegisterChanged, ui } = open(CASHIER, { open_register: () => REGISTER });
    await screen.findByText('Apertura de Turno de Caja');
    expect(screen.getByLabelText('Base Efectivo ($)')).toHaveValue('');
    expect(screen.getByLabelText('Base Efectivo ($)')).toHaveAttribute('placeholder', '0,00');
    await ui.type(screen.getByLabelText('Base Efectivo ($)'), '12,5');
    await ui.type(screen.getByLabelText('Base Efectivo (Bs.)'), '1.234,56');
    await ui.click(screen.getByRole('button', { name: 'Abrir Caja Ahora' }));
    await waitFor(() => expect(onRegisterChanged).toHaveBeenCalledTimes(1));
    expect(core.argsOf('open_register')).toEqual([{ openingUsd: 12.5, openingBs: 1234.56 }]);
  });

  it('a second click while the opening runs sends nothing more', async () => {
    const reply = deferred<ActiveRegisterDto>();
    const { core, onRegisterChanged, ui } = open(CASHIER, { open_register: () => reply.promise });
    const button = await screen.findByRole('button', { name: 'Abrir Caja Ahora' });
    await ui.click(button);
    await ui.dblClick(button);
    expect(button).toBeDisabled();
    reply.resolve(REGISTER);
    await waitFor(() => expect(onRegisterChanged).toHaveBeenCalledTimes(1));
    expect(core.argsOf('open_register')).toHaveLength(1);
  });

  it('a refused opening shows the core text in the red box', async () => {
    const { onRegisterChanged, ui } = open(CASHIER, {
      open_register: () => {
        throw 'Ya existe un turno abierto en Caja #1.';
      },
    });
    await ui.click(await screen.findByRole('button', { name: 'Abrir Caja Ahora' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Ya existe un turno abierto en Caja #1.');
    expect(onRegisterChanged).not.toHaveBeenCalled();
  });

  it("a cashier's blind close sends only the counted cash and shows the closing number, no amounts", async () => {
    const { core, onRegisterChanged, ui } = open(
      CASHIER,
      {
        submit_blind_close: () => closing({ id: 5, show_audit_numbers: false, declared_cash_usd: 100, expected_cash_usd: 0 }),
      },
      REGISTER,
    );
    expect(await screen.findByText('Caja #4 abierta por Ana Cajera · 3 ventas registradas')).toBeInTheDocument();
    await ui.type(screen.getByLabelText('Efectivo físico ($)'), '100');
    await ui.type(screen.getByPlaceholderText('Observaciones del cierre...'), 'todo bien');
    await ui.click(screen.getByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }));

    expect(
      await screen.findByText(
        'Cierre ciego #5 guardado correctamente. El dueño podrá auditar los totales en su sesión.',
      ),
    ).toBeInTheDocument();
    expect(core.argsOf('submit_blind_close')).toEqual([
      {
        input: {
          declared_cash_usd: 100,
          declared_cash_bs: 0,
          declared_pago_movil_bs: 0,
          declared_punto_bs: 0,
          declared_binance_usd: 0,
          declared_cashea_usd: 0,
          close_notes: 'todo bien',
        },
      },
    ]);
    expect(onRegisterChanged).toHaveBeenCalledTimes(1);
    // The form empties once the closing's reply has come back through it, a moment after the notice.
    await waitFor(() => expect(screen.getByLabelText('Efectivo físico ($)')).toHaveValue(''));
    expect(screen.getByPlaceholderText('Observaciones del cierre...')).toHaveValue('');
    expect(screen.queryByText(/\$100,00/)).toBeNull();
    // loaded again after the closing
    await waitFor(() => expect(core.argsOf('list_recent_sales').length).toBeGreaterThanOrEqual(2));

    // A refused export: the core text goes to the red box.
    await ui.click(screen.getByRole('button', { name: 'Exportar Cierre (.cbxsync)' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(NOT_AVAILABLE);
    expect(core.argsOf('export_branch_package')).toEqual([{ kind: 'branch_report', branchId: null }]);
  });

  it("the closing notice's export hands the report package on and tells the summary with the delivery", async () => {
    const { core, ui } = open(
      CASHIER,
      {
        submit_blind_close: () => closing({ id: 5, show_audit_numbers: false }),
        export_branch_package: () => ({
          filename: 'CARBUNEX_Cierre_SUC-01_20260305.cbxsync',
          saved_path: '/home/u/Descargas/CARBUNEX_Cierre_SUC-01_20260305.cbxsync',
          base64_data: 'QUJD',
          summary: "Cierre de 'Casa Matriz' (SUC-01) listo para enviar al Dueño (3 ventas, 1 turnos).",
        }),
      },
      REGISTER,
    );
    await ui.click(await screen.findByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }));
    await ui.click(await screen.findByRole('button', { name: 'Exportar Cierre (.cbxsync)' }));
    expect(
      await screen.findByText(
        "Cierre de 'Casa Matriz' (SUC-01) listo para enviar al Dueño (3 ventas, 1 turnos). · Descargado en Descargas: /home/u/Descargas/CARBUNEX_Cierre_SUC-01_20260305.cbxsync",
      ),
    ).toBeInTheDocument();
    expect(core.argsOf('export_branch_package')).toEqual([{ kind: 'branch_report', branchId: null }]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('an owner closing shows no notice; a refused closing keeps what was typed', async () => {
    let refuse = true;
    const { ui } = open(
      OWNER,
      {
        submit_blind_close: () => {
          if (refuse) throw 'No hay caja abierta en Caja #1 para cerrar.';
          return closing({ id: 6 });
        },
      },
      REGISTER,
    );
    await ui.type(await screen.findByLabelText('Efectivo físico (Bs.)'), '2.500,75');
    await ui.click(screen.getByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('No hay caja abierta en Caja #1 para cerrar.');
    expect(screen.getByLabelText('Efectivo físico (Bs.)')).toHaveValue('2.500,75');

    refuse = false;
    await ui.click(screen.getByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(screen.queryByText(/Cierre ciego #6/)).toBeNull();
  });

  it('the void asks for a reason; cancelling or leaving it blank sends nothing', async () => {
    const { core, onRegisterChanged, ui } = open(SUPERVISOR, { void_sale: () => null });
    const anular = async () => ui.click(within(await rowOf('CBX-0002')).getByRole('button', { name: 'Anular' }));

    await anular();
    let dialog = screen.getByRole('dialog', { name: 'Anular Venta' });
    expect(within(dialog).getByLabelText('Motivo de anulación para ticket CBX-0002:')).toHaveValue('');
    await ui.click(within(dialog).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await anular();
    dialog = screen.getByRole('dialog', { name: 'Anular Venta' });
    await ui.type(within(dialog).getByRole('textbox'), '   ');
    expect(within(dialog).getByRole('button', { name: 'Anular' })).toBeDisabled();
    await ui.keyboard('{Escape}');
    expect(core.argsOf('void_sale')).toEqual([]);

    await anular();
    dialog = screen.getByRole('dialog', { name: 'Anular Venta' });
    await ui.type(within(dialog).getByRole('textbox'), 'Cliente devolvió la prenda');
    await ui.click(within(dialog).getByRole('button', { name: 'Anular' }));
    expect(await screen.findByText('Venta CBX-0002 anulada')).toBeInTheDocument();
    expect(core.argsOf('void_sale')).toEqual([{ saleId: 2, reason: 'Cliente devolvió la prenda' }]);
    expect(onRegisterChanged).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(core.argsOf('list_recent_sales').length).toBeGreaterThanOrEqual(2));
  });

  it.each([
    ['PDF', 'CBX-0002', 'export_sale_ticket_pdf_data', { saleId: 2 }],
    ['Imprimir', 'CBX-0002', 'print_sale_ticket', { saleId: 2 }],
  ])('a failed "%s" goes to the red box, not a notice', async (button, ticket, cmd, args) => {
    const { core, ui } = open(OWNER);
    await ui.click(within(await rowOf(ticket)).getByRole('button', { name: button }));
    expect(await screen.findByRole('alert')).toHaveTextContent(NOT_AVAILABLE);
    expect(screen.queryByRole('status')).toBeNull();
    expect(core.argsOf(cmd)).toEqual([args]);
  });

  it('a failed audit PDF goes to the red box; the next action empties it first', async () => {
    const { ui } = open(OWNER, {
      list_closed_registers: () => [closing({ id: 8 })],
      print_sale_ticket: () => 'Ticket enviado a EPSON',
    });
    const table = await screen.findByRole('table', { name: 'Auditoría de Cierres' });
    await ui.click(within(table).getByRole('button', { name: 'PDF' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(NOT_AVAILABLE);
    await ui.click(within(await rowOf('CBX-0002')).getByRole('button', { name: 'Imprimir' }));
    expect(await screen.findByText('Ticket enviado a EPSON')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('loads again when the active register changes; a failed load keeps the lists', async () => {
    let fail = false;
    const { core, rerender } = open(CASHIER, {
      list_recent_sales: () => {
        if (fail) throw 'sin conexión';
        return SALES;
      },
    });
    await rowOf('CBX-0002');
    fail = true;
    rerender(REGISTER);
    await waitFor(() => expect(core.argsOf('list_recent_sales')).toHaveLength(2));
    expect(screen.getByText('CBX-0002')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Cierre de Caja Ciego')).toBeInTheDocument();
  });
});
