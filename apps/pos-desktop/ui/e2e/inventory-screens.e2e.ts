// Every inventory subtab and the product editor drawn on a store with some
// history, at 1200×700 and at 390×844, kept as test artefacts; at either
// width nothing makes the page wider than the window.
import { describe } from 'vitest';
import { e2e } from './harness';
import { createLayaway, createSale, invoke } from './steps';
import { expectNoPageOverflow, keepShot, openSubtab, productNamed, readyInventory, waitToast } from './inventorySetup';

const SUBTABS: [string, string][] = [
  ['Catálogo', 'catalog'],
  ['Ingreso de Mercancía', 'restock'],
  ['Precios al Mayor', 'wholesale'],
  ['Etiquetas', 'labels'],
  ['Categorías', 'categories'],
  ['Cambios de Talla', 'exchanges'],
  ['Apartados / Abonos', 'layaways'],
  ['Kardex', 'kardex'],
];

const SIZES: [number, number][] = [
  [1200, 700],
  [390, 844],
];

describe('inventory screenshots', () => {
  e2e('every subtab and the editor at 1200×700 and 390×844, without page overflow', async ({ page }) => {
    await readyInventory(page, [
      {
        name: 'Jean Clásico Azul Corte Recto Tiro Alto',
        category: 'Pantalones',
        brand: 'Carbu',
        cost_usd: 12,
        price_list1_usd: 25,
        price_list2_usd: 22,
        wholesale_mode: 'unit',
        wholesale_min_qty: 3,
        wholesale_price1_usd: 21,
        variants: [
          { sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul Oscuro', stock: 4 },
          { sku: 'JEAN-30', barcode: '7591234567906', size: '30', color: 'Azul Oscuro', stock: 1 },
          { sku: 'JEAN-32', barcode: null, size: '32', color: 'Azul Oscuro', stock: 0 },
          { sku: 'JEAN-34', barcode: null, size: '34', color: 'Negro', stock: 6 },
        ],
      },
      {
        name: 'Franela Oversize',
        category: 'Franelas',
        price_list1_usd: 12.5,
        variants: [{ sku: 'FR-M', barcode: '7591234567913', size: 'M', color: 'Blanco', stock: 12 }],
      },
      { name: 'Cartera Cuero', category: 'Accesorios', price_list1_usd: 40, variants: [{ sku: 'CART-U', size: 'Única', color: 'Estándar', stock: 2 }] },
    ]);
    const jean = await productNamed(page, 'Jean Clásico Azul Corte Recto Tiro Alto');
    await invoke(page, 'record_merchandise_entry', {
      req: { supplier_note: 'Factura #0482 - Distribuidora Centro', items: [{ variant_id: jean.variants[0].id, qty_added: 5, new_cost_usd: null }] },
    });
    await invoke(page, 'open_register', { openingUsd: 0, openingBs: 0 });
    await createSale(page, {
      items: [{ variant_id: jean.variants[0].id, qty: 1 }],
      payments: [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }],
      customerName: 'Contado / Cliente General',
    });
    await createLayaway(page, {
      customer: 'María Gómez',
      phone: '0414-5550000',
      variantId: jean.variants[3].id,
      deposit: { method: 'efectivo_usd', currency: 'USD', amount: 10 },
    });
    await page.reload();
    await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Inventario', exact: true }).click();
    await page.getByRole('table', { name: 'Catálogo de productos' }).getByText('Franela Oversize').waitFor();
    // A label queue to draw.
    await page.getByRole('table', { name: 'Catálogo de productos' }).getByRole('row').filter({ hasText: 'Franela Oversize' })
      .getByRole('button', { name: 'Etiquetas' }).click();
    await waitToast(page, 'cargado en cola de etiquetas');

    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      for (const [label, id] of SUBTABS) {
        await openSubtab(page, label);
        await page.getByRole('tabpanel').waitFor();
        await expectNoPageOverflow(page);
        await keepShot(page, `${id}-${width}`);
      }
      await openSubtab(page, 'Catálogo');
      await page.getByRole('table', { name: 'Catálogo de productos' }).getByRole('row').filter({ hasText: 'Jean Clásico' })
        .getByRole('button', { name: 'Editar' }).click();
      const editor = page.getByRole('dialog', { name: 'Editar Producto' });
      await editor.waitFor();
      await keepShot(page, `editor-${width}`);
      await editor.getByRole('button', { name: 'Cancelar' }).click();
      await editor.waitFor({ state: 'detached' });
    }
  });
});
