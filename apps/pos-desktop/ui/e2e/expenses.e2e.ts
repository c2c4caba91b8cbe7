// The expenses screen against the real program: expenses in dollars and in
// bolivars, one taken out of the open register, and a cashier who sees only
// their own expenses of today. Outcomes are read back from the core.
import { describe, expect } from 'vitest';
import { coreToday, goTo, keepShots, makeCashier, readyStore, switchUser } from './cashSetup';
import { e2e } from './harness';
import { expectToast, invoke } from './steps';

interface ExpenseItem {
  description: string;
  currency: string;
  amount_original: number;
  amount_usd: number;
  amount_bs: number;
  payment_method: string;
  deduct_from_register: boolean;
  cash_register_id: number | null;
  user_name: string;
  expense_date: string;
}
interface ExpensesReport {
  count: number;
  items: ExpenseItem[];
}

/** The day before a "YYYY-MM-DD" date. */
function dayBefore(date: string): string {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

describe('expenses', () => {
  e2e('expenses in dollars and bolivars; the dollar one comes out of the open register', async ({ page }) => {
    await readyStore(page);
    await invoke(page, 'open_register', { openingUsd: 50, openingBs: 0 });
    await page.reload();
    await goTo(page, 'Gastos');
    await page.getByRole('heading', { name: 'Gastos y Egresos del Negocio' }).waitFor();
    const form = page.getByRole('region', { name: 'Registrar Nuevo Gasto' });

    await form.getByLabel('Categoría').selectOption('Bolsas / Empaques');
    await form.getByLabel('Concepto / Descripción *').fill('Bolsas con logo');
    await form.getByLabel('Monto ($) *').fill('12,5');
    await form.getByText('Equivalente (BCV Bs. 40,00):').waitFor();
    await form.getByText('Bs. 500,00', { exact: true }).waitFor();
    await form.getByText('Se restará automáticamente del cierre ciego de "Caja #1".').waitFor();
    await form.getByRole('checkbox', { name: /Descontar del efectivo en caja abierta/ }).check();
    await form.getByLabel('Nota / Factura (opcional)').fill('Recibo #042');
    await form.getByRole('button', { name: 'Registrar Gasto' }).click();
    await expectToast(page, 'Gasto registrado correctamente.');
    await page.getByText('Movimientos de Gastos (1)').waitFor();

    await form.getByLabel('Categoría').selectOption('Flete / Delivery');
    await form.getByLabel('Concepto / Descripción *').fill('Flete a Valencia');
    await form.getByRole('button', { name: 'Bs', exact: true }).click();
    await expect.poll(() => form.getByLabel('Método de Pago').inputValue()).toBe('efectivo_bs');
    await form.getByLabel('Método de Pago').selectOption('pago_movil');
    await form.getByLabel('Monto (Bs) *').fill('1.234,56');
    await form.getByText('$30,86', { exact: true }).waitFor();
    await expect.poll(() => form.getByRole('checkbox', { name: /Descontar del efectivo/ }).isDisabled()).toBe(true);
    await form.getByRole('button', { name: 'Registrar Gasto' }).click();
    await page.getByText('Movimientos de Gastos (2)').waitFor();

    const report = (await invoke(page, 'list_expenses', { dateFrom: '2000-01-01', dateTo: null, category: null })) as ExpensesReport;
    const bags = report.items.find((i) => i.description === 'Bolsas con logo');
    const freight = report.items.find((i) => i.description === 'Flete a Valencia');
    expect(bags).toMatchObject({
      currency: 'USD',
      amount_original: 12.5,
      amount_bs: 500,
      payment_method: 'efectivo_usd',
      deduct_from_register: true,
    });
    expect(bags?.cash_register_id).not.toBeNull();
    expect(freight).toMatchObject({
      currency: 'VES',
      amount_original: 1234.56,
      payment_method: 'pago_movil',
      deduct_from_register: false,
      cash_register_id: null,
    });
    const row = page.locator('.expenses-item').filter({ hasText: 'Bolsas con logo' });
    await row.getByText('Descontado de caja').waitFor();
    await keepShots(page, 'expenses-owner');

    // The drawer is expected to hold the $50 fund less the $12.50 taken out.
    const closing = (await invoke(page, 'submit_blind_close', {
      input: {
        declared_cash_usd: 37.5,
        declared_cash_bs: 0,
        declared_pago_movil_bs: 0,
        declared_punto_bs: 0,
        declared_binance_usd: 0,
        declared_cashea_usd: 0,
        close_notes: '',
      },
    })) as { expected_cash_usd: number };
    expect(closing.expected_cash_usd).toBe(37.5);
  });

  e2e('a cashier sees only their own expenses of today, and cannot delete', async ({ page }) => {
    await readyStore(page);
    const today = await coreToday(page);
    for (const [description, date] of [
      ['Alquiler del local', today],
      ['Internet de ayer', dayBefore(today)],
    ]) {
      await invoke(page, 'create_expense', {
        input: {
          category: 'Alquiler',
          description,
          currency: 'USD',
          amount: 100,
          payment_method: 'zelle',
          deduct_from_register: false,
          expense_date: date,
          notes: '',
        },
      });
    }
    await makeCashier(page, 'Carla Cajera', '4455');
    await switchUser(page, 'Carla Cajera', '4455');

    await goTo(page, 'Gastos');
    const form = page.getByRole('region', { name: 'Registrar Nuevo Gasto' });
    await form.getByLabel('Concepto / Descripción *').fill('Café para la tienda');
    await form.getByLabel('Monto ($) *').fill('3');
    await form.getByLabel('Método de Pago').selectOption('otro');
    await form.getByLabel('Fecha').fill(today);
    await form.getByRole('button', { name: 'Registrar Gasto' }).click();
    await page.getByText('Movimientos de Gastos (1)').waitFor();
    await page.getByText('Café para la tienda').waitFor();
    await page.getByText(/^Mis Gastos Registrados Hoy \(\d{4}-\d\d-\d\d\)$/).waitFor();
    await expect.poll(() => page.getByText('Alquiler del local').count()).toBe(0);
    await expect.poll(() => page.getByRole('button', { name: 'Eliminar gasto' }).count()).toBe(0);

    // The whole year asked for still gives only today's own expense.
    await page.getByRole('button', { name: 'Anual' }).click();
    await page.getByText('Movimientos de Gastos (1)').waitFor();
    const seen = (await invoke(page, 'list_expenses', { dateFrom: '2000-01-01', dateTo: null, category: null })) as ExpensesReport;
    expect(seen.items.map((i) => i.description)).toEqual(['Café para la tienda']);
    expect(seen.items[0].user_name).toBe('Carla Cajera');
    await keepShots(page, 'expenses-cashier');
  });
});
