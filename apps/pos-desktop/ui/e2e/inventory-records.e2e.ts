// Categories, size exchanges and layaways against the real program: a
// category two products use is not deleted, an exchange to a dearer garment
// shows the difference, and a layaway is paid off with "12,5".
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { createSale, invoke, openView } from './steps';
import { kardex, openSubtab, productNamed, readyInventory, seedProducts, waitToast } from './inventorySetup';

describe('inventory records', () => {
  e2e('a category that two products use is not deleted, after asking; an unused one is', async ({ page }) => {
    await readyInventory(page);
    await openSubtab(page, 'Categorías');
    for (const name of ['Franelas', 'Sombreros']) {
      await page.getByPlaceholder('Nombre de categoría...').fill(name);
      await page.getByRole('button', { name: 'Agregar Categoría' }).click();
      await waitToast(page, `Categoría "${name}" agregada`);
    }
    await seedProducts(page, [
      { name: 'Franela Básica', category: 'Franelas', price_list1_usd: 5, variants: [{ sku: 'FR-1', size: 'M', color: 'Blanco', stock: 1 }] },
      { name: 'Franela Estampada', category: ' franelas ', price_list1_usd: 6, variants: [{ sku: 'FR-2', size: 'M', color: 'Negro', stock: 1 }] },
    ]);
    // The screen loads its lists when it opens: leave and come back.
    await openView(page, 'Caja');
    await openView(page, 'Inventario');
    await openSubtab(page, 'Categorías');
    const table = page.getByRole('table', { name: 'Categorías' });
    const row = table.getByRole('row').filter({ hasText: 'Franelas' });
    await row.getByRole('cell', { name: '2', exact: true }).waitFor();

    await row.getByRole('button', { name: 'Eliminar' }).click();
    const confirm = page.getByRole('dialog', { name: 'Eliminar categoría' });
    await confirm.getByRole('button', { name: 'Eliminar' }).click();
    await page.getByRole('alert').getByText("No se puede eliminar 'Franelas': tiene 2 producto(s) asignado(s).").waitFor();
    const names = async () => ((await invoke(page, 'list_categories')) as { name: string }[]).map((c) => c.name);
    await expect.poll(() => names()).toContain('Franelas');

    await table.getByRole('row').filter({ hasText: 'Sombreros' }).getByRole('button', { name: 'Eliminar' }).click();
    await page.getByRole('dialog', { name: 'Eliminar categoría' }).getByRole('button', { name: 'Eliminar' }).click();
    await waitToast(page, 'Categoría eliminada');
    await table.getByText('Sombreros').waitFor({ state: 'detached' });
    await expect.poll(() => names()).toContain('Franelas');
    await expect.poll(() => names()).not.toContain('Sombreros');
    await expect.poll(() => page.getByRole('alert').count()).toBe(0);
  });

  e2e('an exchange to a dearer garment shows the $5,00 difference and moves both stocks', async ({ page }) => {
    await readyInventory(page, [
      { name: 'Jean Clásico', category: 'Pantalones', price_list1_usd: 25, variants: [{ sku: 'JN-30', size: '30', color: 'Azul', stock: 3 }] },
      { name: 'Jean Plus', category: 'Pantalones', price_list1_usd: 30, variants: [{ sku: 'JP-44', size: '44', color: 'Azul', stock: 2 }] },
    ]);
    const jean = await productNamed(page, 'Jean Clásico');
    const plus = await productNamed(page, 'Jean Plus');
    await invoke(page, 'open_register', { openingUsd: 0, openingBs: 0 });
    const sale = (await createSale(page, {
      items: [{ variant_id: jean.variants[0].id, qty: 1 }],
      payments: [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }],
      customerName: 'Ana Pérez',
    })) as { id: number; ticket_number: string };
    await openView(page, 'Caja');
    await openView(page, 'Inventario');
    await openSubtab(page, 'Cambios de Talla');

    const saleBox = page.getByLabel('Venta Original');
    await expect.poll(() => saleBox.inputValue()).toBe(String(sale.id));
    await expect.poll(() => saleBox.locator('option').first().textContent()).toBe(`${sale.ticket_number} — Ana Pérez ($25,00)`);
    await page.getByLabel('Prenda/Talla que devuelve el cliente (+stock)').selectOption(String(jean.variants[0].id));
    await page.getByLabel('Nueva talla/prenda que se lleva (-stock)').selectOption(String(plus.variants[0].id));
    await page.getByRole('button', { name: 'Procesar Cambio de Talla' }).click();
    await waitToast(page, 'Cambio procesado · Dif.: $5,00');

    expect((await productNamed(page, 'Jean Clásico')).variants[0].stock).toBe(3);
    expect((await productNamed(page, 'Jean Plus')).variants[0].stock).toBe(1);
    const moves = (await kardex(page)).slice(0, 2).map((r) => [r.movement_type, r.qty_delta, r.sku]);
    expect(moves).toEqual(expect.arrayContaining([['exchange_in', 1, 'JN-30'], ['exchange_out', -1, 'JP-44']]));

    // The same garment on both sides: the core's own text in the red line.
    await page.getByLabel('Nueva talla/prenda que se lleva (-stock)').selectOption(String(jean.variants[0].id));
    await page.getByRole('button', { name: 'Procesar Cambio de Talla' }).click();
    await page.getByRole('alert').getByText('Seleccione una talla o variante distinta para el cambio.').waitFor();
  });

  e2e('a layaway taken with $10 and paid off with "12,5" is completed', async ({ page }) => {
    await readyInventory(page, [
      { name: 'Vestido Floral', category: 'Vestidos', price_list1_usd: 22.5, variants: [{ sku: 'VF-M', size: 'M', color: 'Rojo', stock: 2 }] },
    ]);
    await openSubtab(page, 'Apartados / Abonos');
    await page.getByText('No hay apartados registrados.').waitFor();
    await page.getByLabel('Nombre del cliente').fill('María Gómez');
    await page.getByLabel('Teléfono WhatsApp').fill('0414-5550000');
    await expect.poll(() => page.getByPlaceholder('Abono inicial').inputValue()).toBe('10,00');
    await page.getByRole('button', { name: 'Apartar Prenda' }).click();
    await waitToast(page, 'Apartado registrado y prenda reservada');
    const card = page.getByRole('listitem').filter({ hasText: 'María Gómez · 0414-5550000' });
    await card.getByText('Total: $22,50 · Abonado: $10,00 · Resta: $12,50').waitFor();
    expect((await productNamed(page, 'Vestido Floral')).variants[0].stock).toBe(1);

    await card.getByRole('button', { name: 'Registrar Abono' }).click();
    const field = page.getByLabel('Ingrese abono en USD (Pendiente $12,50):');
    await expect.poll(() => field.inputValue()).toBe('12,50');
    await field.fill('12,5');
    await field.press('Enter');
    await card.getByText('Completado').waitFor();
    await card.getByText('Total: $22,50 · Abonado: $22,50 · Resta: $0,00').waitFor();
    const [stored] = (await invoke(page, 'list_layaways')) as { status: string; paid_usd: number; remaining_usd: number }[];
    expect(stored).toMatchObject({ status: 'completed', paid_usd: 22.5, remaining_usd: 0 });
    await expect.poll(() => card.getByRole('button').count()).toBe(0);
  });
});
