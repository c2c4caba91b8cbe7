// The settings screen against the real program.
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { expectToast, firstOwnerLogin, openView } from './steps';

describe('settings', () => {
  e2e('an owner saves the store data and sees it after a reload', async ({ page }) => {
    await firstOwnerLogin(page, '2580');
    await openView(page, 'Config');
    const store = page.getByRole('region', { name: 'Datos de la Tienda y Reglas de Cobro' });
    await store.getByLabel('Nombre de la Tienda').fill('Boutique Las Acacias');
    await store.getByLabel('RIF', { exact: true }).fill('J-40123456-7');
    await store.getByLabel('Dirección (Sale en el ticket)').fill('Av. Principal, Barinas');
    await store.getByRole('button', { name: 'Guardar Cambios' }).click();
    await expectToast(page, 'Configuración guardada');
    await page.getByRole('banner').getByText('Boutique Las Acacias').waitFor();

    await page.reload();
    await page.getByRole('banner').getByText('Boutique Las Acacias').waitFor();
    await openView(page, 'Config');
    const reloaded = page.getByRole('region', { name: 'Datos de la Tienda y Reglas de Cobro' });
    await expect.poll(() => reloaded.getByLabel('Nombre de la Tienda').inputValue()).toBe('Boutique Las Acacias');
    await expect.poll(() => reloaded.getByLabel('RIF', { exact: true }).inputValue()).toBe('J-40123456-7');
    await expect.poll(() => reloaded.getByLabel('Dirección (Sale en el ticket)').inputValue()).toBe('Av. Principal, Barinas');
  });
});
