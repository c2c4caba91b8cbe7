// The employees screen against the real program: a seller (no PIN) and a
// cashier (PIN) added through the form, the commission report of the seller's
// sales, and the seller switched off, which takes them out of the report and
// of the counter's seller list. Outcomes are read back from the core.
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { coreToday, goTo, keepShots, readyStore, switchUser, variantId } from './cashSetup';
import { e2e } from './harness';
import { createSale, expectToast, invoke, sidebarEntries } from './steps';

interface User {
  id: number;
  full_name: string;
  role: string;
  commission_pct: number;
  active: boolean;
}

async function userNamed(page: Page, name: string): Promise<User> {
  const found = ((await invoke(page, 'list_users_public')) as User[]).find((u) => u.full_name === name);
  if (!found) throw new Error(`El núcleo no tiene al usuario ${name}`);
  return found;
}

async function sellerSale(page: Page, sku: string, usd: number, sellerId: number): Promise<void> {
  await createSale(page, {
    items: [{ variant_id: await variantId(page, sku), qty: 1 }],
    payments: [{ method: 'efectivo_usd', currency: 'USD', amount: usd }],
    sellerId,
  });
}

/** The counter's seller choices once the counter has loaded its lists on display. */
async function expectCounterSellers(page: Page, expected: string[]): Promise<void> {
  const loaded = page.waitForResponse((r) => r.url().endsWith('/__invoke') && (r.request().postData() ?? '').includes('"list_users_public"'));
  await goTo(page, 'POS');
  await loaded;
  const options = page.locator('#pos-seller-select option');
  await expect.poll(async () => (await options.allTextContents()).map((t) => t.trim())).toEqual(expected);
}

describe('employees', () => {
  e2e('a seller and a cashier are added, the seller\'s commission is reported, and switched off they leave the counter', async ({ page }) => {
    await readyStore(page);
    await invoke(page, 'open_register', { openingUsd: 20, openingBs: 0 });
    await page.reload();
    await goTo(page, 'Personal');
    const form = page.getByRole('region', { name: 'Agregar Empleado / Vendedora' });
    await form.waitFor();

    await expect.poll(() => form.getByPlaceholder('PIN de acceso (mín. 4 dígitos)').count()).toBe(0);
    await form.getByPlaceholder('Nombre completo').fill('Luisa Piso');
    await form.getByRole('button', { name: 'Guardar Empleado' }).click();
    await expectToast(page, 'Empleado registrado');

    await form.getByLabel('Rol').selectOption('cashier');
    await form.getByPlaceholder('Nombre completo').fill('Carlos Caja');
    await form.getByPlaceholder('PIN de acceso (mín. 4 dígitos)').fill('4455');
    await form.getByRole('button', { name: 'Guardar Empleado' }).click();
    const team = page.getByRole('list', { name: 'Equipo Registrado' });
    await team.getByText('Carlos Caja').waitFor();
    await team.getByText('Rol: CASHIER · Comisión: 3%').waitFor();

    const seller = await userNamed(page, 'Luisa Piso');
    expect(seller).toMatchObject({ role: 'seller', commission_pct: 3, active: true });
    await expect.poll(() => userNamed(page, 'Carlos Caja')).toMatchObject({ role: 'cashier', commission_pct: 3, active: true });

    await sellerSale(page, 'JEAN-28', 25, seller.id);
    await sellerSale(page, 'CART-U', 40, seller.id);
    await expectCounterSellers(page, ['Directo en caja (sin vendedor asignado)', 'Luisa Piso (3%)', 'Carlos Caja (3%)']);

    await goTo(page, 'Personal');
    const table = page.getByRole('table', { name: 'Comisiones del período' });
    await table.getByRole('row').filter({ hasText: 'Luisa Piso' }).filter({ hasText: '$65,00' }).waitFor();
    const today = await coreToday(page);
    const report = (await invoke(page, 'get_commissions_report', { dateFrom: today, dateTo: today })) as {
      seller_name: string;
      sales_count: number;
      total_sold_usd: number;
      commission_earned_usd: number;
    }[];
    expect(report.find((r) => r.seller_name === 'Luisa Piso')).toMatchObject({ sales_count: 2, total_sold_usd: 65, commission_earned_usd: 1.95 });
    expect((await table.getByRole('row').filter({ hasText: 'Luisa Piso' }).textContent())?.replace(/\s+/g, '')).toBe('LuisaPiso2$65,003%$1,95');
    expect((await table.getByRole('row').last().textContent())?.replace(/\s+/g, '')).toBe('Totaldelperíodo2$65,00—$1,95');
    await keepShots(page, 'employees-owner');

    await team.getByRole('button', { name: 'Luisa Piso: Activo' }).click();
    await team.getByRole('button', { name: 'Luisa Piso: Inactivo' }).waitFor();
    expect((await userNamed(page, 'Luisa Piso')).active).toBe(false);
    await table.getByRole('row').filter({ hasText: 'Luisa Piso' }).waitFor({ state: 'detached' });
    await expect.poll(() => team.getByRole('button', { name: /Dueño/ }).count()).toBe(0);
    await expectCounterSellers(page, ['Directo en caja (sin vendedor asignado)', 'Carlos Caja (3%)']);

    // The cashier logs in with the PIN given in the form, and has no staff view.
    await switchUser(page, 'Carlos Caja', '4455');
    await expect.poll(() => sidebarEntries(page)).not.toContain('Personal');
  });
});
