// Amounts as a Venezuelan types and pays them, against the real program: a
// layaway payment above what is owed is refused with the balance, the
// ambiguous "1.500" in the cash opening is held back with a hint while
// "1.500,00" opens with 1500 Bs, and one click on "Efectivo $" in a
// dual-price store prefills the list-2 price so the sale records no change.
import { describe, expect } from 'vitest';
import { PHONE, WIDE, goTo, keepShots, readyStore } from './cashSetup';
import { readyCounter } from './counterSetup';
import { e2e } from './harness';
import { openSubtab, readyInventory, waitToast } from './inventorySetup';
import { invoke, keepPageShot } from './steps';

/** A dialog floats over the screen by design: kept as plain shots at both sizes. */
async function keepDialogShots(page: Parameters<typeof invoke>[0], name: string): Promise<void> {
  for (const size of [WIDE, PHONE]) {
    await page.setViewportSize(size);
    await keepPageShot(page, `${name}-${size.width}`);
  }
  await page.setViewportSize(WIDE);
}

interface Layaway {
  paid_usd: number;
  remaining_usd: number;
  status: string;
}
interface Register {
  opening_usd: number;
  opening_bs: number;
}
interface Sale {
  tariff_applied: string;
  total_usd: number;
  change_given_usd: number;
  change_given_bs: number;
}

describe('typed amounts', () => {
  e2e('a layaway payment above the balance is refused with the balance, and the payment of the balance completes it', async ({ page }) => {
    await readyInventory(page, [
      { name: 'Chaqueta Jean', category: 'Chaquetas', price_list1_usd: 32, variants: [{ sku: 'CJ-M', size: 'M', color: 'Azul', stock: 2 }] },
    ]);
    await openSubtab(page, 'Apartados / Abonos');
    await page.getByLabel('Nombre del cliente').fill('Rosa Pérez');
    await page.getByPlaceholder('Abono inicial').fill('23');
    await page.getByRole('button', { name: 'Apartar Prenda' }).click();
    await waitToast(page, 'Apartado registrado y prenda reservada');
    const card = page.getByRole('listitem').filter({ hasText: 'Rosa Pérez' });
    await card.getByText('Total: $32,00 · Abonado: $23,00 · Resta: $9,00').waitFor();

    await card.getByRole('button', { name: 'Registrar Abono' }).click();
    const field = page.getByLabel('Ingrese abono en USD (Pendiente $9,00):');
    await expect.poll(() => field.inputValue()).toBe('9,00');
    await field.fill('100');
    await keepDialogShots(page, 'amounts-layaway-dialog');
    await field.press('Enter');
    await page.getByText('El abono no puede superar el saldo pendiente de $9,00.').waitFor();
    await card.getByText('Total: $32,00 · Abonado: $23,00 · Resta: $9,00').waitFor();
    await keepShots(page, 'amounts-layaway-refused');
    let [stored] = (await invoke(page, 'list_layaways')) as Layaway[];
    expect(stored).toMatchObject({ paid_usd: 23, remaining_usd: 9, status: 'active' });

    await card.getByRole('button', { name: 'Registrar Abono' }).click();
    await page.getByLabel('Ingrese abono en USD (Pendiente $9,00):').press('Enter');
    await card.getByText('Completado').waitFor();
    [stored] = (await invoke(page, 'list_layaways')) as Layaway[];
    expect(stored).toMatchObject({ paid_usd: 32, remaining_usd: 0, status: 'completed' });
  });

  e2e('"1.500" in the cash opening is held back with a hint; "1.500,00" opens with 1500 Bs and shows formatted', async ({ page }) => {
    await readyStore(page);
    await goTo(page, 'Caja');
    const bs = page.getByLabel('Base Efectivo (Bs.)');
    await bs.fill('1.500');
    await page.getByLabel('Base Efectivo ($)').focus();
    await page.getByText('Use coma para los decimales: 1.500,00 o 1,5').waitFor();
    await expect.poll(() => bs.inputValue()).toBe('1.500');
    await keepShots(page, 'amounts-opening-ambiguous');
    await page.getByRole('button', { name: 'Abrir Caja Ahora' }).click();
    await page.getByRole('heading', { name: 'Apertura de Turno de Caja' }).waitFor();
    await expect.poll(() => invoke(page, 'get_active_register')).toBeNull();

    await bs.fill('1.500,00');
    await page.getByLabel('Base Efectivo ($)').fill('20');
    await bs.focus();
    await page.getByLabel('Base Efectivo ($)').focus();
    await expect.poll(() => bs.inputValue()).toBe('1.500,00');
    await expect.poll(() => page.getByText('Use coma para los decimales: 1.500,00 o 1,5').count()).toBe(0);
    await page.getByRole('button', { name: 'Abrir Caja Ahora' }).click();
    await page.getByRole('heading', { name: 'Cierre de Caja Ciego' }).waitFor();
    const register = (await invoke(page, 'get_active_register')) as Register;
    expect(register).toMatchObject({ opening_usd: 20, opening_bs: 1500 });
  });

  e2e('one click on "Efectivo $" in a dual-price store prefills the list-2 price: no change is recorded', async ({ page }) => {
    await readyCounter(page);
    await page.getByRole('article', { name: 'Blusa Seda Roja' }).getByRole('button', { name: 'Agregar al ticket' }).click();
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    const usd = panel.getByLabel('Monto Efectivo $');
    await expect.poll(() => usd.inputValue()).toBe('15,00');
    const charge = panel.getByRole('button', { name: 'COBRAR VENTA · $15,00' });
    await charge.waitFor();
    await expect.poll(() => panel.getByText('Vuelto Mixto:').count()).toBe(0);
    await keepShots(page, 'amounts-dual-price-prefill');
    await charge.click();
    const sales = async () => (await invoke(page, 'list_recent_sales', { limit: 5 })) as Sale[];
    await expect.poll(async () => (await sales()).length).toBe(1);
    const [sale] = await sales();
    expect(sale).toMatchObject({ tariff_applied: 'list2_foreign', total_usd: 15, change_given_usd: 0, change_given_bs: 0 });
  });
});
