// The cash register screen against the real program: opening the shift,
// a cashier's blind close and the owner's audit of it, and a void from the
// recent sales. Outcomes are read back from the core.
import { describe, expect } from 'vitest';
import { keepShots, makeCashier, makeSale, readyStore, switchUser, goTo, variantId } from './cashSetup';
import { patchSettings } from './counterSetup';
import { e2e } from './harness';
import { createLayaway, expectToast, invoke } from './steps';

interface Register {
  id: number;
  opening_usd: number;
  opening_bs: number;
}
interface Closing {
  id: number;
  declared_cash_usd: number;
  expected_cash_usd: number;
  declared_cash_bs: number;
  expected_cash_bs: number;
  show_audit_numbers: boolean;
  layaway_cash_usd: number;
}

describe('cash register', () => {
  e2e('the owner opens the register from the cash screen', async ({ page }) => {
    await readyStore(page);
    await goTo(page, 'Caja');
    await page.getByRole('heading', { name: 'Apertura de Turno de Caja' }).waitFor();
    await page.getByText('Ninguna caja tiene turno abierto actualmente en la tienda.').waitFor();
    await keepShots(page, 'cash-opening');

    await page.getByLabel('Base Efectivo ($)').fill('20');
    await page.getByLabel('Base Efectivo (Bs.)').fill('1.250,5');
    await page.getByRole('button', { name: 'Abrir Caja Ahora' }).click();
    await page.getByRole('heading', { name: 'Cierre de Caja Ciego' }).waitFor();
    await page.getByText(/^Caja #\d+ abierta por .+ · 0 ventas registradas$/).waitFor();

    const register = (await invoke(page, 'get_active_register')) as Register;
    expect(register.opening_usd).toBe(20);
    expect(register.opening_bs).toBe(1250.5);
    await page.getByRole('button', { name: 'Actualizar' }).click();
    await page.getByText(`Turno #${register.id}`).waitFor();
    await expect.poll(() => page.getByText(/^Monitor de Cajas Abiertas en Tienda \(1\)$/).count()).toBe(1);
  });

  e2e("a cashier's blind close shows no expected amounts; the owner's audit shows the short drawer in red", async ({ page }) => {
    await readyStore(page);
    await makeCashier(page, 'Carla Cajera', '4455');
    await switchUser(page, 'Carla Cajera', '4455');

    await goTo(page, 'Caja');
    await page.getByLabel('Base Efectivo ($)').fill('20');
    await page.getByRole('button', { name: 'Abrir Caja Ahora' }).click();
    await page.getByRole('heading', { name: 'Cierre de Caja Ciego' }).waitFor();
    // $25 paid in dollar cash: the drawer should hold $45.
    const sold = await makeSale(page, ['JEAN-28'], [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }]);
    expect(sold.total_usd).toBe(25);
    await page.reload();
    await goTo(page, 'Caja');
    await page.getByText(/^Caja #\d+ abierta por Carla Cajera · 1 ventas registradas$/).waitFor();
    // a cashier watches no other register and audits nothing
    await expect.poll(() => page.getByText(/Monitor de Cajas Abiertas/).count()).toBe(0);
    await page.getByRole('table', { name: 'Últimas Ventas' }).getByText(sold.ticket_number).waitFor();
    await expect.poll(() => page.getByRole('button', { name: 'Anular' }).count()).toBe(0);
    await keepShots(page, 'cash-cashier-closing');

    await page.getByLabel('Efectivo físico ($)').fill('40');
    await page.getByPlaceholder('Observaciones del cierre...').fill('Faltan 5 dólares');
    await page.getByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }).click();
    const notice = page.getByText(/^Cierre ciego #\d+ guardado correctamente\. El dueño podrá auditar los totales en su sesión\.$/);
    await notice.waitFor();
    await page.getByRole('heading', { name: 'Apertura de Turno de Caja' }).waitFor();
    const text = (await page.locator('main').innerText()).replace(/\s+/g, ' ');
    expect(text).not.toMatch(/45,00|-5,00|Auditoría/);
    // the cashier hands this store's closing on as a branch package, which the core saved
    await page.getByRole('button', { name: 'Exportar Cierre (.cbxsync)' }).click();
    await page
      .getByRole('status')
      .filter({
        hasText:
          /Cierre de '.+' \(SUC-01\) listo para enviar al Dueño \(\d+ ventas, \d+ turnos\)\. · Descargado en Descargas: .+CARBUNEX_Cierre_SUC-01_\d{8}\.cbxsync/,
      })
      .waitFor();
    await expect.poll(() => page.getByRole('alert').count()).toBe(0);
    await keepShots(page, 'cash-cashier-closed');

    await switchUser(page, 'Dueño / Administrador', '2580');
    const closings = (await invoke(page, 'list_closed_registers')) as Closing[];
    expect(closings).toHaveLength(1);
    expect(closings[0]).toMatchObject({ declared_cash_usd: 40, expected_cash_usd: 45, show_audit_numbers: true });

    await goTo(page, 'Caja');
    const audit = page.getByRole('table', { name: 'Auditoría de Cierres' });
    const row = audit.getByRole('row').filter({ hasText: 'Carla Cajera' });
    const short = row.getByText('-5,00', { exact: true });
    await short.waitFor();
    await expect.poll(() => short.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(225, 29, 72)');
    const even = row.getByText('+0,00', { exact: true });
    await expect.poll(() => even.evaluate((el) => getComputedStyle(el).color)).not.toBe('rgb(225, 29, 72)');
    await row.getByText('Faltan 5 dólares').waitFor();
    await keepShots(page, 'cash-owner-audit');
  });

  e2e("a layaway deposit is expected in the drawer; the owner's audit shows it on its own line", async ({ page }) => {
    await readyStore(page);
    await patchSettings(page, { enable_dual_price: false });  // the blouse sells at its $18 list price
    await makeCashier(page, 'Carla Cajera', '4455');
    await switchUser(page, 'Carla Cajera', '4455');

    await goTo(page, 'Caja');
    await page.getByLabel('Base Efectivo ($)').fill('50');
    await page.getByRole('button', { name: 'Abrir Caja Ahora' }).click();
    await page.getByRole('heading', { name: 'Cierre de Caja Ciego' }).waitFor();
    // An $18 cash sale and a $20 cash deposit on a layaway: the drawer holds $88.
    const sold = await makeSale(page, ['BLUSA-S'], [{ method: 'efectivo_usd', currency: 'USD', amount: 18 }]);
    expect(sold.total_usd).toBe(18);
    await createLayaway(page, {
      customer: 'María Gómez',
      phone: '0414-5550000',
      variantId: await variantId(page, 'JEAN-30'),
      deposit: { method: 'efectivo_usd', currency: 'USD', amount: 20 },
    });

    await page.getByLabel('Efectivo físico ($)').fill('88');
    await page.getByRole('button', { name: 'Cerrar Caja (Arqueo Ciego)' }).click();
    await page.getByText(/^Cierre ciego #\d+ guardado correctamente\./).waitFor();
    await page.getByRole('heading', { name: 'Apertura de Turno de Caja' }).waitFor();
    // the cashier's blind view shows no expected amount and no layaway part
    expect((await page.locator('main').innerText()).replace(/\s+/g, ' ')).not.toMatch(/88,00|Abonos de apartados/);

    await switchUser(page, 'Dueño / Administrador', '2580');
    const closings = (await invoke(page, 'list_closed_registers')) as Closing[];
    expect(closings).toHaveLength(1);
    expect(closings[0]).toMatchObject({ declared_cash_usd: 88, expected_cash_usd: 88, layaway_cash_usd: 20 });

    await goTo(page, 'Caja');
    const row = page.getByRole('table', { name: 'Auditoría de Cierres' }).getByRole('row').filter({ hasText: 'Carla Cajera' });
    await row.getByText('Abonos de apartados: $20,00', { exact: true }).waitFor();
    expect(await row.getByText('+0,00', { exact: true }).count()).toBe(2);
    expect(await row.getByText(/^Abonos de apartados/).count()).toBe(1);
    const pdf = (await invoke(page, 'export_cash_audit_pdf_data', { registerId: closings[0].id })) as { esc_pos_text: string };
    expect(pdf.esc_pos_text).toContain(
      'Efectivo USD ($)                    88,00            88,00              +0,00\n  Abonos de apartados               20,00\n',
    );
    await keepShots(page, 'cash-owner-audit-layaway');
  });

  e2e('an owner voids a sale from the recent sales with a reason; a cancelled prompt changes nothing', async ({ page }) => {
    await readyStore(page);
    await invoke(page, 'open_register', { openingUsd: 20, openingBs: 0 });
    const kept = await makeSale(page, ['BLUSA-S'], [{ method: 'efectivo_usd', currency: 'USD', amount: 18 }]);
    const voided = await makeSale(page, ['JEAN-30'], [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }]);
    await page.reload();
    await goTo(page, 'Caja');
    const sales = page.getByRole('table', { name: 'Últimas Ventas' });
    const row = sales.getByRole('row').filter({ hasText: voided.ticket_number });
    await row.waitFor();

    await row.getByRole('button', { name: 'Anular' }).click();
    const prompt = page.getByRole('dialog', { name: 'Anular Venta' });
    await prompt.getByLabel(`Motivo de anulación para ticket ${voided.ticket_number}:`).fill('No era la talla');
    await prompt.getByRole('button', { name: 'Cancelar' }).click();
    await prompt.waitFor({ state: 'detached' });
    const untouched = (await invoke(page, 'list_recent_sales', { limit: 30 })) as { id: number; status: string }[];
    expect(untouched.find((s) => s.id === voided.id)?.status).toBe('completed');

    await row.getByRole('button', { name: 'Anular' }).click();
    await prompt.getByRole('textbox').fill('Cliente devolvió la prenda');
    await prompt.getByRole('button', { name: 'Anular' }).click();
    await expectToast(page, `Venta ${voided.ticket_number} anulada`);
    await row.getByText('Anulada', { exact: true }).waitFor();
    await expect.poll(() => row.getByRole('button', { name: 'Anular' }).count()).toBe(0);
    await page.getByText(/abierta por .+ · 1 ventas registradas$/).waitFor();

    const after = (await invoke(page, 'list_recent_sales', { limit: 30 })) as { id: number; status: string }[];
    expect(after.find((s) => s.id === voided.id)?.status).toBe('voided');
    expect(after.find((s) => s.id === kept.id)?.status).toBe('completed');
    await keepShots(page, 'cash-owner-open');
  });
});
