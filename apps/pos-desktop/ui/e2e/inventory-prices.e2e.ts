// Wholesale prices and labels against the real program: the quick wholesale
// rule over a filtered set, EAN-13 codes for the variants without one, and
// a letter sheet of labels exported as a PDF.
import { existsSync, readFileSync } from 'node:fs';
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { kardex, keepShot, openSubtab, productNamed, readyInventory, waitToast } from './inventorySetup';
import { createSale, invoke, variantId } from './steps';

describe('inventory prices and labels', () => {
  e2e('the quick wholesale rule prices only the filtered products (2.50 less 15%, unit mode: 2.13)', async ({ page }) => {
    await readyInventory(page, [
      { name: 'Franela Básica', category: 'Franelas', price_list1_usd: 2.5, variants: [{ sku: 'FR-1', size: 'M', color: 'Blanco', stock: 10 }] },
      { name: 'Franela Estampada', category: 'Franelas', price_list1_usd: 4, variants: [{ sku: 'FR-2', size: 'M', color: 'Negro', stock: 10 }] },
      { name: 'Jean Clásico', category: 'Pantalones', price_list1_usd: 25, variants: [{ sku: 'JN-1', size: '30', color: 'Azul', stock: 5 }] },
    ]);
    await openSubtab(page, 'Precios al Mayor');
    await page.getByLabel('Categoría').selectOption('Franelas');
    const apply = page.getByRole('button', { name: 'Aplicar (2)' });
    await apply.waitFor();
    await page.getByLabel('Modalidad de la regla').selectOption('unit');
    await page.getByLabel('Cantidad mínima de piezas').fill('3');
    await page.getByLabel('Porcentaje de descuento frente al precio detal').fill('15');
    await keepShot(page, 'wholesale-rule-1200');
    await apply.click();
    await waitToast(page, 'Regla al mayor aplicada a 2 producto(s).');

    await expect.poll(() => productNamed(page, 'Franela Básica')).toMatchObject({
      wholesale_mode: 'unit',
      wholesale_min_qty: 3,
      wholesale_price1_usd: 2.13,
      wholesale_price2_usd: null,
    });
    await expect.poll(() => productNamed(page, 'Franela Estampada')).toMatchObject({ wholesale_mode: 'unit', wholesale_price1_usd: 3.4 });
    await expect.poll(() => productNamed(page, 'Jean Clásico')).toMatchObject({ wholesale_mode: 'none', wholesale_price1_usd: null });

    // The catalogue words the new rule.
    await openSubtab(page, 'Catálogo');
    const row = page.getByRole('table', { name: 'Catálogo de productos' }).getByRole('row').filter({ hasText: 'Franela Básica' });
    await row.getByText('Mayor (Desde 3 c/u): $2,13').waitFor();
  });

  e2e('sales made through the core after the page loaded stay counted when prices are saved', async ({ page }) => {
    await readyInventory(page, [
      { name: 'Franela Oversize', category: 'Franelas', price_list1_usd: 10, variants: [{ sku: 'FO-1', size: 'M', color: 'Negro', stock: 9 }] },
    ]);
    await invoke(page, 'open_register', { openingUsd: 0, openingBs: 0 });
    const id = await variantId(page, 'FO-1');
    const sell = (qty: number) => createSale(page, { items: [{ variant_id: id, qty }], payments: [{ method: 'efectivo_usd', currency: 'USD', amount: 10 * qty }] });
    const stock = async () => (await productNamed(page, 'Franela Oversize')).variants[0].stock;
    const handEdits = async () => (await kardex(page)).filter((k) => k.note === 'Edición directa en catálogo');

    // One wholesale row: the page loaded stock 9, another register sells 2.
    await openSubtab(page, 'Precios al Mayor');
    await sell(2);
    await page.getByLabel('Modalidad al Mayor de Franela Oversize').selectOption('unit');
    await page.getByLabel('Cantidad mínima de Franela Oversize').fill('3');
    await page.getByLabel('Precio mayor de Franela Oversize').fill('8,5');
    await page.getByRole('row').filter({ hasText: 'Franela Oversize' }).getByRole('button', { name: 'Guardar' }).click();
    await waitToast(page, 'Precio al mayor actualizado: Franela Oversize');
    await expect.poll(() => productNamed(page, 'Franela Oversize')).toMatchObject({ wholesale_mode: 'unit', wholesale_price1_usd: 8.5 });
    await expect.poll(() => stock()).toBe(7);

    // The batch rule, after another sale of 1.
    await sell(1);
    await page.getByRole('button', { name: 'Aplicar (1)' }).click();
    await waitToast(page, 'Regla al mayor aplicada a 1 producto(s).');
    await expect.poll(() => stock()).toBe(6);

    // The editor: opened on stock 6, a sale of 1 while it is open, then a new price.
    await openSubtab(page, 'Catálogo');
    const row = page.getByRole('table', { name: 'Catálogo de productos' }).getByRole('row').filter({ hasText: 'Franela Oversize' });
    await row.getByText('Stock: 6').waitFor();
    await row.getByRole('button', { name: 'Editar' }).click();
    const edit = page.getByRole('dialog', { name: 'Editar Producto' });
    await sell(1);
    await edit.getByLabel('Precio Regular Lista 1 (BCV $)').fill('11');
    await keepShot(page, 'stock-kept-editor-1200');
    await edit.getByRole('button', { name: 'Guardar Producto' }).click();
    await waitToast(page, 'Datos del producto actualizados');
    await expect.poll(() => productNamed(page, 'Franela Oversize')).toMatchObject({ price_list1_usd: 11 });
    await expect.poll(() => stock()).toBe(5);
    await row.getByText('Stock: 5').waitFor();
    // The kardex holds the three sales and no hand edit.
    await expect.poll(() => handEdits()).toEqual([]);
  });

  e2e('"Generar EAN-13 Faltantes" codes the variants without one; a queue prints as a letter sheet PDF', async ({ page }) => {
    await readyInventory(page, [
      {
        name: 'Zapato Runner',
        category: 'Calzado',
        price_list1_usd: 30,
        variants: [
          { sku: 'ZR-38', size: '38', color: 'Gris', stock: 2 },
          { sku: 'ZR-40', size: '40', color: 'Gris', stock: 1 },
        ],
      },
      { name: 'Gorra', category: 'Accesorios', price_list1_usd: 8, variants: [{ sku: 'GO-1', barcode: '7591234567890', size: 'Única', color: 'Negro', stock: 3 }] },
    ]);
    // The catalogue's "Etiquetas" queues a label per unit in stock.
    const catalogue = page.getByRole('table', { name: 'Catálogo de productos' });
    await catalogue.getByRole('row').filter({ hasText: 'Zapato Runner' }).getByRole('button', { name: 'Etiquetas' }).click();
    await waitToast(page, '"Zapato Runner" cargado en cola de etiquetas');
    const queue = page.getByRole('list', { name: 'Cola de impresión' });
    await queue.getByText(/38 \/ Gris · ZR-38/).waitFor();

    const generate = page.getByRole('button', { name: 'Generar EAN-13 Faltantes (2)' });
    await generate.click();
    await waitToast(page, '2 código(s) EAN-13 asignados automáticamente');
    await page.getByRole('button', { name: 'Todo el Catálogo Tiene Código' }).waitFor();
    const shoe = await productNamed(page, 'Zapato Runner');
    const codes = shoe.variants.map((v) => v.barcode ?? '');
    codes.forEach((c) => expect(c).toMatch(/^\d{13}$/));
    expect(new Set([...codes, '7591234567890']).size).toBe(3);
    // The queued labels now carry the new codes.
    await queue.getByText(new RegExp(`38 / Gris · ${codes[0]}`)).waitFor();

    await page.getByPlaceholder('Buscar por nombre, SKU, código o talla...').fill('gorra');
    await page.getByRole('list', { name: 'Resultados para etiquetas' }).getByRole('button', { name: '+ Añadir' }).click();
    await page.getByText('Total a imprimir: 4 etiquetas').waitFor();
    await page.getByLabel('Mostrar precio en USD ($)').check();
    await keepShot(page, 'labels-queue-1200');
    await page.getByRole('button', { name: 'PDF Hoja Carta (24/hoja)' }).click();
    const notice = page.getByRole('status').filter({ hasText: 'PDF guardado en Descargas y abierto: ' });
    await notice.waitFor();
    const saved = (await notice.textContent())!.replace('PDF guardado en Descargas y abierto: ', '').replace(/×$/, '').trim();
    expect(saved.endsWith('.pdf')).toBe(true);
    expect(existsSync(saved)).toBe(true);
    const pdf = readFileSync(saved).toString('latin1');
    expect(pdf.startsWith('%PDF-')).toBe(true);
    // A letter sheet: 612 × 792 points.
    expect(pdf).toMatch(/\/MediaBox\s*\[\s*0(\.0+)?\s+0(\.0+)?\s+612(\.0+)?\s+792(\.0+)?\s*\]/);
    // Printing leaves the queue as it was.
    await page.getByText('Total a imprimir: 4 etiquetas').waitFor();
  });
});
