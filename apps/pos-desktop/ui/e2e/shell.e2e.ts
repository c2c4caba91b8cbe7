// The shell against the real program: the BCV rate dialog and what a
// cashier's navigation offers.
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { changeForcedPin, expectToast, firstOwnerLogin, invoke, loginAs, logout, sidebarEntries } from './steps';

describe('shell', () => {
  e2e('the BCV dialog stores "36,5" and the header shows "BCV Bs. 36,50"', async ({ page }) => {
    await firstOwnerLogin(page, '2580');
    await page.getByRole('button', { name: /^BCV Bs\./ }).click();
    const dialog = page.getByRole('dialog', { name: 'Tasa BCV del Día' });
    await dialog.getByLabel('Tasa oficial (Bs./USD)').fill('36,5');
    await dialog.getByRole('button', { name: 'Guardar Tasa' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'BCV Bs. 36,50' }).waitFor();
    await expectToast(page, 'Tasa BCV guardada: Bs. 36,50');

    // stored by the core, not only shown: a reload reads it back
    await page.reload();
    await page.getByRole('button', { name: 'BCV Bs. 36,50' }).waitFor();
    expect(((await invoke(page, 'get_store_settings')) as { bcv_rate: number }).bcv_rate).toBe(36.5);
  });

  e2e('a cashier does not see the owner views', async ({ page }) => {
    await firstOwnerLogin(page, '2580');
    await expect.poll(() => sidebarEntries(page)).toEqual([
      'POS',
      'Inventario',
      'Ventas',
      'Sucursales',
      'Cashea',
      'Caja',
      'Gastos',
      'Personal',
      'Config',
    ]);
    await invoke(page, 'save_user', {
      input: { id: null, full_name: 'Carla Cajera', role: 'cashier', pin: '4455', commission_pct: 0, active: true },
    });

    await logout(page);
    await loginAs(page, '[role="option"][title="Carla Cajera"]', '4455');
    const forced = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
    await page.getByRole('button', { name: 'Salir' }).waitFor();
    if (await forced.isVisible()) await changeForcedPin(page, '4455', '7788');

    await expect.poll(() => sidebarEntries(page)).toEqual(['POS', 'Cashea', 'Caja', 'Gastos']);
    await page.getByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }).click();
    const menu = page.getByRole('dialog', { name: 'Menú de opciones' });
    const entries = (await menu.getByRole('button').allTextContents()).map((t) => t.trim()).filter((t) => t !== '×');
    expect(entries).toEqual(['Punto de Venta (Caja)', 'Mi Caja y Cierre', 'Gastos y Egresos', 'Cuentas por Cobrar Cashea']);
  });
});
