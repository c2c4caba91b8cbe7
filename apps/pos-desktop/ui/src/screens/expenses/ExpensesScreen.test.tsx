import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { firstOfMonthLocalDate, todayLocalDate } from '../../lib/format';
import { ToastProvider } from '../../lib/toast';
import type { ActiveRegisterDto, ActiveUser, ExpenseItemDto, ExpensesReportDto } from '../../lib/types';
import { deferred, installFakeCore, type Handler } from '../../test/fakeCore';
import { CASHIER, OPEN_REGISTER, OWNER, SETTINGS } from '../../test/fixtures';
import { AMOUNT_FIELD_INVALID } from './ExpenseForm';
import { ExpensesScreen } from './ExpensesScreen';

const REGISTER = OPEN_REGISTER;

const item = (i: Partial<ExpenseItemDto> & { id: number }): ExpenseItemDto => ({
  branch_code: 'SUC-01',
  cash_register_id: null,
  category: 'Bolsas / Empaques',
  description: 'Bolsas',
  currency: 'USD',
  amount_original: 12.5,
  amount_usd: 12.5,
  amount_bs: 500,
  bcv_rate_used: 40,
  payment_method: 'efectivo_usd',
  deduct_from_register: false,
  expense_date: '2026-03-05',
  user_name: 'Ana Cajera',
  notes: '',
  created_at: '2026-03-05T16:00:00Z',
  ...i,
});

const report = (r: Partial<ExpensesReportDto> = {}): ExpensesReportDto => ({
  date_from: '2026-03-01',
  date_to: '2026-03-05',
  total_expenses_usd: 50,
  total_expenses_bs: 2000,
  count: 2,
  period_sales_usd: 100,
  period_cogs_usd: 60,
  period_gross_profit_usd: 40,
  period_net_profit_usd: -10,
  by_category: [
    { category: 'Bolsas / Empaques', count: 1, total_usd: 12.5, total_bs: 500 },
    { category: 'Alquiler', count: 1, total_usd: 37.5, total_bs: 1500 },
  ],
  items: [
    item({ id: 2, description: 'Bolsas', deduct_from_register: true, notes: 'Recibo #042' }),
    item({
      id: 1,
      category: 'Alquiler',
      description: 'Alquiler local',
      amount_usd: 37.5,
      amount_bs: 1500,
      payment_method: 'zelle',
      user_name: 'Dueño',
    }),
  ],
  ...r,
});

function open(
  user: ActiveUser,
  handlers: Record<string, Handler> = {},
  register: ActiveRegisterDto | null = null,
  bcvRate = 40,
) {
  const core = installFakeCore({ list_expenses: () => report(), ...handlers });
  render(
    <ToastProvider>
      <ExpensesScreen user={user} settings={{ ...SETTINGS, bcv_rate: bcvRate }} activeRegister={register} />
    </ToastProvider>,
  );
  return { core, ui: userEvent.setup() };
}

const tileOf = (label: string) => screen.getByText(label, { exact: false, selector: '.tile-label' }).parentElement as HTMLElement;
const amountField = () => screen.getByLabelText(/^Monto \((\$|Bs)\) \*$/);
const methodField = () => screen.getByLabelText('Método de Pago');
const deductBox = () => screen.getByRole('checkbox', { name: /Descontar del efectivo en caja abierta/ });

// Typing through user-event is slow on a busy machine: a wider limit than the default.
describe('ExpensesScreen', { timeout: 20_000 }, () => {
  it('an owner sees the period with its margin and bar; the list asks from the first of the month', async () => {
    const { core } = open(OWNER);
    await screen.findByText('Movimientos de Gastos (2)');
    expect(core.argsOf('list_expenses')[0]).toEqual({
      dateFrom: firstOfMonthLocalDate(),
      dateTo: todayLocalDate(),
      category: null,
    });
    expect(tileOf('Ventas')).toHaveTextContent('$100,00Costo mercancía: $60,00');
    expect(tileOf('Utilidad Bruta')).toHaveTextContent('$40,00Ventas menos costo');
    expect(tileOf('Gastos')).toHaveTextContent('Gastos 2 mov.-$50,00Bs. 2.000,00');
    expect(tileOf('Ganancia Neta Real')).toHaveTextContent('Margen -10%');
    expect(tileOf('Ganancia Neta Real')).toHaveTextContent('$-10,00');
    expect(screen.getByText('Costo (55%)')).toBeInTheDocument();
    expect(screen.getByText('Gastos (45%)')).toBeInTheDocument();
    expect(screen.getByText('Ganancia Neta (0%)')).toBeInTheDocument();
    expect(screen.getByTitle('Costo mercancía')).toBeInTheDocument();
    expect(screen.getByTitle('Gastos operativos')).toBeInTheDocument();
    expect(screen.queryByTitle('Ganancia neta')).toBeNull();
    expect(screen.getByRole('button', { name: 'Este mes' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('without sales there is no margin, and an empty period has no bar', async () => {
    open(OWNER, {
      list_expenses: () =>
        report({ period_sales_usd: 0, period_cogs_usd: 0, period_gross_profit_usd: 0, period_net_profit_usd: 0, total_expenses_usd: 0, total_expenses_bs: 0, count: 0, by_category: [], items: [] }),
    });
    expect(await screen.findByText('No hay gastos registrados en este rango de fechas.')).toBeInTheDocument();
    expect(screen.queryByText(/Margen/)).toBeNull();
    expect(screen.queryByText(/Costo \(/)).toBeNull();
    expect(tileOf('Gastos')).toHaveTextContent('$0,00');
  });

  it('draws the rows and chips; only privileged users may delete', async () => {
    open(OWNER);
    const row = (await screen.findByText('Bolsas')).closest('li') as HTMLElement;
    expect(row).toHaveTextContent('Descontado de caja');
    expect(row).toHaveTextContent('2026-03-05 · Efectivo USD · Por Ana Cajera · Recibo #042');
    expect(row).toHaveTextContent('-$12,50');
    expect(row).toHaveTextContent('Bs. 500,00');
    const rent = screen.getByText('Alquiler local').closest('li') as HTMLElement;
    expect(rent).toHaveTextContent('2026-03-05 · Zelle · Por Dueño');
    expect(rent).not.toHaveTextContent('Descontado de caja');
    expect(screen.getAllByRole('button', { name: 'Eliminar gasto' })).toHaveLength(2);
    const chips = within(screen.getByRole('list', { name: 'Totales por categoría' })).getAllByRole('listitem');
    expect(chips.map((c) => c.textContent)).toEqual(['Bolsas / Empaques$12,50', 'Alquiler$37,50']);
  });

  it("a cashier sees one line with today's own expenses and no delete buttons", async () => {
    open(CASHIER, {
      list_expenses: () => report({ total_expenses_usd: 12.5, total_expenses_bs: 500, count: 1, items: [item({ id: 2 })] }),
    });
    expect(await screen.findByText(`Mis Gastos Registrados Hoy (${todayLocalDate()})`)).toBeInTheDocument();
    expect(await screen.findByText('-$12,50', { selector: '.expenses-cashier-line *' })).toBeInTheDocument();
    expect(screen.getByText('(Bs. 500,00 · 1 mov.)')).toBeInTheDocument();
    expect(screen.queryByText('Utilidad Bruta')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Eliminar gasto' })).toBeNull();
  });

  it.each([
    ['USD', '10', 40, 'Equivalente (BCV Bs. 40,00):', 'Bs. 400,00'],
    ['Bs', '400', 40, 'Equivalente (BCV Bs. 40,00):', '$10,00'],
    ['USD', '12,5', 40, 'Equivalente (BCV Bs. 40,00):', 'Bs. 500,00'],
    ['USD', '10', 0, 'Equivalente (BCV Bs. 1,00):', 'Bs. 10,00'],
  ])('an amount in %s of %s at rate %s shows the equivalent', async (currency, typed, rate, line, equivalent) => {
    const { ui } = open(OWNER, {}, null, rate);
    await ui.click(await screen.findByRole('button', { name: currency }));
    expect(screen.queryByText(/Equivalente/)).toBeNull();
    await ui.type(amountField(), typed);
    const shown = screen.getByText(line);
    expect(shown).toHaveTextContent(`${line} ${equivalent}`);
  });

  it.each([
    ['zelle', 'Bs', 'efectivo_bs'],
    ['binance', 'Bs', 'efectivo_bs'],
    ['otro', 'Bs', 'otro'],
    ['pago_movil', 'USD', 'efectivo_usd'],
    ['otro', 'USD', 'otro'],
  ])('the method %s under the currency %s becomes %s', async (method, currency, expected) => {
    const { ui } = open(OWNER);
    const other = currency === 'Bs' ? 'USD' : 'Bs';
    await ui.click(await screen.findByRole('button', { name: other }));
    await ui.selectOptions(methodField(), method);
    await ui.click(screen.getByRole('button', { name: currency }));
    expect(methodField()).toHaveValue(expected);
    expect(amountField()).toHaveAccessibleName(currency === 'Bs' ? 'Monto (Bs) *' : 'Monto ($) *');
  });

  it('the drawer deduction needs an open register and cash; otherwise it is sent false', async () => {
    const { core, ui } = open(OWNER, { create_expense: () => item({ id: 9 }) }, REGISTER);
    await screen.findByText('Movimientos de Gastos (2)');
    expect(deductBox()).toBeEnabled();
    expect(screen.getByText('Se restará automáticamente del cierre ciego de "Caja #1".')).toBeInTheDocument();
    await ui.click(deductBox());
    await ui.selectOptions(methodField(), 'pago_movil');
    expect(deductBox()).toBeDisabled();
    expect(deductBox()).not.toBeChecked();
    expect(screen.getByText('Disponible al pagar en Efectivo USD/Bs con una caja abierta.')).toBeInTheDocument();
    await ui.type(screen.getByLabelText('Concepto / Descripción *'), 'Flete');
    await ui.type(amountField(), '5');
    await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));
    await waitFor(() => expect(core.argsOf('create_expense')).toHaveLength(1));
    expect(core.argsOf('create_expense')[0].input).toMatchObject({ payment_method: 'pago_movil', deduct_from_register: false });
  });

  it('without a register the box is disabled', async () => {
    open(OWNER);
    await screen.findByText('Movimientos de Gastos (2)');
    expect(deductBox()).toBeDisabled();
    expect(screen.getByText('Disponible al pagar en Efectivo USD/Bs con una caja abierta.')).toBeInTheDocument();
  });

  it('saves what was typed, clears the description, amount and notes, keeps the rest, and loads again', async () => {
    const { core, ui } = open(OWNER, { create_expense: () => item({ id: 9 }) }, REGISTER);
    await screen.findByText('Movimientos de Gastos (2)');
    await ui.selectOptions(screen.getByLabelText('Categoría', { selector: '.expenses-form select' }), 'Flete / Delivery');
    await ui.type(screen.getByLabelText('Concepto / Descripción *'), '  Flete a Valencia ');
    await ui.click(screen.getByRole('button', { name: 'Bs' }));
    await ui.type(amountField(), '1.234,56');
    const date = screen.getByLabelText('Fecha');
    await ui.clear(date);
    await ui.type(date, '2026-03-04');
    await ui.click(deductBox());
    await ui.type(screen.getByLabelText('Nota / Factura (opcional)'), ' Guía 77 ');
    await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));

    expect(await screen.findByText('Gasto registrado correctamente.')).toBeInTheDocument();
    expect(core.argsOf('create_expense')).toEqual([
      {
        input: {
          category: 'Flete / Delivery',
          description: 'Flete a Valencia',
          currency: 'VES',
          amount: 1234.56,
          payment_method: 'efectivo_bs',
          deduct_from_register: true,
          expense_date: '2026-03-04',
          notes: 'Guía 77',
        },
      },
    ]);
    await waitFor(() => expect(core.argsOf('list_expenses')).toHaveLength(2));
    await waitFor(() => expect(screen.getByLabelText('Concepto / Descripción *')).toHaveValue(''));
    expect(amountField()).toHaveValue('');
    expect(screen.getByLabelText('Nota / Factura (opcional)')).toHaveValue('');
    expect(deductBox()).not.toBeChecked();
    expect(screen.getByLabelText('Categoría', { selector: '.expenses-form select' })).toHaveValue('Flete / Delivery');
    expect(screen.getByRole('button', { name: 'Bs' })).toHaveAttribute('aria-pressed', 'true');
    expect(methodField()).toHaveValue('efectivo_bs');
    expect(screen.getByLabelText('Fecha')).toHaveValue('2026-03-04');
  });

  it('a description of spaces gives a notice and sends nothing', async () => {
    const { core, ui } = open(OWNER);
    await ui.type(await screen.findByLabelText('Concepto / Descripción *'), '   ');
    await ui.type(amountField(), '10');
    await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));
    expect(await screen.findByText('Ingresa el concepto del gasto.')).toBeInTheDocument();
    expect(core.argsOf('create_expense')).toEqual([]);
  });

  it.each([
    ['0', AMOUNT_FIELD_INVALID],
    ['0,001', AMOUNT_FIELD_INVALID],
    ['12,345', AMOUNT_FIELD_INVALID],
    ['abc', AMOUNT_FIELD_INVALID],
    ['12,5', ''],
    ['1.234,56', ''],
    ['0,01', ''],
  ])('the amount %j gets the field message %j (empty: accepted)', async (typed, message) => {
    const { core, ui } = open(OWNER);
    await ui.type(await screen.findByLabelText('Concepto / Descripción *'), 'Bolsas');
    await ui.type(amountField(), typed);
    expect((amountField() as HTMLInputElement).validationMessage).toBe(message);
    if (message) {
      await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));
      expect(core.argsOf('create_expense')).toEqual([]);
    }
  });

  it('reads "Guardando..." while saving and sends one expense however often it is clicked', async () => {
    const reply = deferred<ExpenseItemDto>();
    const { core, ui } = open(OWNER, { create_expense: () => reply.promise });
    await ui.type(await screen.findByLabelText('Concepto / Descripción *'), 'Bolsas');
    await ui.type(amountField(), '3');
    await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));
    const busy = await screen.findByRole('button', { name: 'Guardando...' });
    expect(busy).toBeDisabled();
    await ui.dblClick(busy);
    reply.resolve(item({ id: 9 }));
    expect(await screen.findByText('Gasto registrado correctamente.')).toBeInTheDocument();
    expect(core.argsOf('create_expense')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Registrar Gasto' })).toBeEnabled();
  });

  it('a refused save keeps the form and shows the core text', async () => {
    const { ui } = open(OWNER, {
      create_expense: () => {
        throw 'No hay caja abierta en Caja #1.';
      },
    });
    await ui.type(await screen.findByLabelText('Concepto / Descripción *'), 'Bolsas');
    await ui.type(amountField(), '3');
    await ui.click(screen.getByRole('button', { name: 'Registrar Gasto' }));
    expect(await screen.findByText('No hay caja abierta en Caja #1.')).toBeInTheDocument();
    expect(screen.getByLabelText('Concepto / Descripción *')).toHaveValue('Bolsas');
    expect(amountField()).toHaveValue('3');
  });

  it('the presets, dates and category filter each load again', async () => {
    const { core, ui } = open(OWNER);
    await screen.findByText('Movimientos de Gastos (2)');
    await ui.click(screen.getByRole('button', { name: 'Hoy' }));
    await waitFor(() =>
      expect(core.argsOf('list_expenses').at(-1)).toEqual({ dateFrom: todayLocalDate(), dateTo: todayLocalDate(), category: null }),
    );
    expect(screen.getByRole('button', { name: 'Hoy' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Este mes' })).toHaveAttribute('aria-pressed', 'false');

    await ui.click(screen.getByRole('button', { name: 'Anual' }));
    await waitFor(() =>
      expect(core.argsOf('list_expenses').at(-1)).toMatchObject({ dateFrom: `${todayLocalDate().slice(0, 4)}-01-01` }),
    );

    const list = screen.getByRole('region', { name: 'Movimientos de Gastos' });
    await ui.selectOptions(within(list).getByLabelText('Categoría'), 'Alquiler');
    await waitFor(() => expect(core.argsOf('list_expenses').at(-1)).toMatchObject({ category: 'Alquiler' }));
    await ui.selectOptions(within(list).getByLabelText('Categoría'), 'ALL');
    await waitFor(() => expect(core.argsOf('list_expenses').at(-1)).toMatchObject({ category: null }));
  });

  it('deleting asks first; cancelled sends nothing, confirmed deletes and loads again', async () => {
    const { core, ui } = open(OWNER, { delete_expense: () => null });
    await screen.findByText('Movimientos de Gastos (2)');
    await ui.click(screen.getAllByRole('button', { name: 'Eliminar gasto' })[1]);
    expect(screen.getByRole('dialog')).toHaveTextContent('¿Eliminar este gasto del registro?');
    await ui.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(core.argsOf('delete_expense')).toEqual([]);

    await ui.click(screen.getAllByRole('button', { name: 'Eliminar gasto' })[1]);
    await ui.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Eliminar' }));
    expect(await screen.findByText('Gasto eliminado.')).toBeInTheDocument();
    expect(core.argsOf('delete_expense')).toEqual([{ expenseId: 1 }]);
    await waitFor(() => expect(core.argsOf('list_expenses')).toHaveLength(2));
  });

  it('a refused delete is an error notice, closes the dialog and sends once however often it is confirmed', async () => {
    const reply = deferred<null>();
    const { core, ui } = open(OWNER, { delete_expense: () => reply.promise });
    await screen.findByText('Movimientos de Gastos (2)');
    await ui.click(screen.getAllByRole('button', { name: 'Eliminar gasto' })[0]);
    const confirm = within(screen.getByRole('dialog')).getByRole('button', { name: /Eliminar/ });
    await ui.click(confirm);
    await ui.dblClick(confirm);
    reply.reject('Solo el Administrador puede eliminar gastos.');
    const toast = await screen.findByRole('status');
    expect(toast).toHaveTextContent('Solo el Administrador puede eliminar gastos.');
    expect(toast).toHaveClass('toast-error');
    expect(core.argsOf('delete_expense')).toEqual([{ expenseId: 2 }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(core.argsOf('list_expenses')).toHaveLength(1);
    expect(screen.getByText('Movimientos de Gastos (2)')).toBeInTheDocument();
  });

  it('a failed load is an error notice and keeps the report shown', async () => {
    let fail = false;
    const { ui } = open(OWNER, {
      list_expenses: () => {
        if (fail) throw 'La base de datos está ocupada.';
        return report();
      },
    });
    await screen.findByText('Movimientos de Gastos (2)');
    fail = true;
    await ui.click(screen.getByRole('button', { name: 'Hoy' }));
    const toast = await screen.findByRole('status');
    expect(toast).toHaveTextContent('La base de datos está ocupada.');
    expect(toast).toHaveClass('toast-error');
    expect(screen.getByText('Movimientos de Gastos (2)')).toBeInTheDocument();
  });
});
