// The inventory against the real program: a product made in the editor in
// three sizes and two colours with automatic EAN-13 codes, then edited; and a
// merchandise entry by scanning a code, with a new cost typed with a comma.
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { invoke, openView } from './steps';
import { kardex, keepShot, openSubtab, productNamed, readyInventory, waitToast } from './inventorySetup';

const EAN13 = /^\d{13}$/;

describe('inventory catalogue and editor', () => {
  e2e('a product in 3 sizes × 2 colours gets six different codes, keeps its SKU family, and is edited', async ({ page }) => {
    await readyInventory(page);
    await page.getByText('Aún no ha cargado productos. Pulse "Nuevo Producto / Tallas".').waitFor();
    const nextSku = (await invoke(page, 'get_next_sku')) as string;

    await page.getByRole('button', { name: '+ Nuevo Producto' }).click();
    const editor = page.getByRole('dialog', { name: 'Nuevo Producto' });
    await editor.waitFor();
    await expect.poll(() => editor.getByLabel('SKU / Código (Auto-generado)').inputValue()).toBe(nextSku);
    await editor.getByLabel('Nombre del Modelo / Prenda').fill('Franela Oversize');
    await editor.getByLabel('Marca').fill('Carbu');
    await editor.getByLabel('Costo de compra ($) — lo que te sale a ti (opcional)').fill('4,5');
    // A fresh store sells at two prices: list 1 and an optional list 2.
    await editor.getByLabel('Precio Regular Lista 1 (BCV $)').fill('12,5');
    await editor.getByRole('button', { name: '+ Usar Tallas y Colores' }).click();
    for (let i = 0; i < 5; i++) await editor.getByRole('button', { name: '+ Agregar Talla' }).click();
    const sizes = ['S', 'S', 'M', 'M', 'L', 'L'];
    const colours = ['Negro', 'Blanco', 'Negro', 'Blanco', 'Negro', 'Blanco'];
    for (let i = 0; i < 6; i++) {
      await editor.getByLabel(`Talla ${i + 1}`, { exact: true }).fill(sizes[i]);
      await editor.getByLabel(`Color ${i + 1}`, { exact: true }).fill(colours[i]);
      await editor.getByLabel(`Stock ${i + 1}`, { exact: true }).fill(String(i + 1));
    }
    // Each "Auto" asks the core for the next free code, excluding those already in the form.
    const autos = editor.getByRole('button', { name: 'Auto' });
    for (let row = 0; row < 6; row++) {
      await autos.nth(row).click();
      await expect.poll(() => editor.getByLabel(`Código de barras ${row + 1}`).inputValue()).toMatch(EAN13);
    }
    await keepShot(page, 'editor-variants-1200');
    // On a phone the rows lose their column headings: each box names itself.
    const firstRow = editor
      .getByRole('table', { name: 'Tallas y colores' })
      .getByRole('row')
      .filter({ has: page.getByLabel('Stock 1', { exact: true }) });
    const stockCaption = firstRow.locator('.variant-cell-caption', { hasText: 'Stock' });
    await expect.poll(() => stockCaption.isVisible()).toBe(false);
    await page.setViewportSize({ width: 390, height: 844 });
    await stockCaption.waitFor();
    const captionBox = await stockCaption.boundingBox();
    const stockBox = await firstRow.getByLabel('Stock 1', { exact: true }).boundingBox();
    expect(captionBox && stockBox && captionBox.y + captionBox.height <= stockBox.y + 1).toBe(true);
    await keepShot(page, 'editor-variants-390');
    await page.setViewportSize({ width: 1200, height: 700 });
    await editor.getByRole('button', { name: 'Guardar Producto' }).click();
    await waitToast(page, 'Producto nuevo creado y añadido al inventario');
    await editor.waitFor({ state: 'detached' });

    const made = await productNamed(page, 'Franela Oversize');
    expect(made).toMatchObject({ brand: 'Carbu', cost_usd: 4.5, price_list1_usd: 12.5, price_list2_usd: null });
    expect(made.variants.map((v) => [v.sku, v.size, v.color, v.stock])).toEqual(
      sizes.map((s, i) => [`${nextSku}-${i + 1}`, s, colours[i], i + 1]),
    );
    const codes = made.variants.map((v) => v.barcode ?? '');
    codes.forEach((c) => expect(c).toMatch(EAN13));
    expect(new Set(codes).size).toBe(6);
    const catalogue = page.getByRole('table', { name: 'Catálogo de productos' });
    await catalogue.getByText(`${nextSku}-6 · ${codes[5]}`).waitFor();

    // Editing: opens with sizes, saved stock locked, a new size joins the family.
    const row = catalogue.getByRole('row').filter({ hasText: 'Franela Oversize' });
    await row.getByRole('button', { name: 'Editar' }).click();
    const edit = page.getByRole('dialog', { name: 'Editar Producto' });
    await edit.waitFor();
    await expect.poll(() => edit.getByLabel('Stock 1', { exact: true }).isDisabled()).toBe(true);
    await edit.getByLabel('Nombre del Modelo / Prenda').fill('Franela Oversize Premium');
    await edit.getByRole('button', { name: '+ Agregar Talla' }).click();
    await expect.poll(() => edit.getByLabel('SKU 7', { exact: true }).inputValue()).toBe(`${nextSku}-7`);
    await expect.poll(() => edit.getByLabel('Stock 7', { exact: true }).inputValue()).toBe('5');
    await edit.getByLabel('Talla 7', { exact: true }).fill('XL');
    await edit.getByLabel('Color 7', { exact: true }).fill('Negro');
    // Codes are automatic only for a new product unless asked for: the core gives the new size one.
    await edit.getByLabel('Generar código de barras EAN-13 automáticamente si queda vacío').check();
    await edit.getByRole('button', { name: 'Guardar Producto' }).click();
    await waitToast(page, 'Datos del producto actualizados');

    const edited = await productNamed(page, 'Franela Oversize Premium');
    expect(edited.id).toBe(made.id);
    expect(edited.variants).toHaveLength(7);
    expect(edited.variants.slice(0, 6)).toEqual(made.variants);
    expect(edited.variants[6]).toMatchObject({ sku: `${nextSku}-7`, size: 'XL', color: 'Negro', stock: 5 });
    expect(edited.variants[6].barcode).toMatch(EAN13);
    expect(new Set(edited.variants.map((v) => v.barcode)).size).toBe(7);
  });

  e2e('a merchandise entry by scanning a code, with the new cost "12,5", adds stock and shows in the kardex', async ({ page }) => {
    await readyInventory(page, [
      {
        name: 'Jean Clásico Azul',
        category: 'Pantalones',
        cost_usd: 10,
        price_list1_usd: 25,
        variants: [
          { sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul', stock: 4 },
          { sku: 'JEAN-30', barcode: '7591234567906', size: '30', color: 'Azul', stock: 2 },
        ],
      },
    ]);
    // The quick menu's purchase entry opens the inventory on its merchandise entry; the
    // catalogue entry then switches the open screen back.
    const openMenuEntry = async (label: string) => {
      await page.getByTitle('Abrir menú de opciones CARBUNEX').click();
      await page.getByRole('dialog', { name: 'Menú de opciones' }).getByRole('button', { name: label }).click();
    };
    await openView(page, 'Caja');
    await openMenuEntry('Ingreso / Compra de Mercancía');
    await page.getByRole('tab', { name: 'Ingreso de Mercancía', selected: true }).waitFor();
    await openMenuEntry('Inventario y Catálogo');
    await page.getByRole('tab', { name: 'Catálogo', selected: true }).waitFor();
    await openMenuEntry('Ingreso / Compra de Mercancía');
    await page.getByRole('tab', { name: 'Ingreso de Mercancía', selected: true }).waitFor();
    const search = page.getByPlaceholder('Buscar por nombre, SKU, código o talla (Enter agrega)...');
    await search.click();
    // A scanner types into the focused box and ends with Enter.
    await page.keyboard.type('7591234567890', { delay: 10 });
    await page.keyboard.press('Enter');
    const received = page.getByRole('list', { name: 'Mercancía recibida' });
    await received.getByText('Stock actual: 4 → Nuevo: 5').waitFor();
    await expect.poll(() => search.inputValue()).toBe('');
    await received.getByRole('button', { name: 'Más' }).click();
    await received.getByRole('button', { name: 'Más' }).click();
    await received.getByText('Stock actual: 4 → Nuevo: 7').waitFor();
    await received.getByLabel('Costo ($)').fill('12,5');
    await page.getByLabel('Proveedor / Nro. Factura o Nota de Compra (opcional)').fill('Factura #0482');
    await keepShot(page, 'restock-ready-1200');
    await page.getByRole('button', { name: 'Registrar Ingreso al Inventario' }).click();
    await waitToast(page, 'Ingreso registrado: +3 unidades en 1 producto(s)');

    const jean = await productNamed(page, 'Jean Clásico Azul');
    expect(jean.cost_usd).toBe(12.5);
    expect(jean.variants.map((v) => v.stock)).toEqual([7, 2]);
    const [latest] = await kardex(page);
    expect(latest).toMatchObject({ movement_type: 'purchase', qty_delta: 3, sku: 'JEAN-28', note: 'Factura #0482' });

    // The history shows the batch, opened. (The whole history: the browser's
    // day may differ from the program's when the test machine's zone is not Caracas.)
    await page.getByRole('button', { name: 'Todo', exact: true }).click();
    const batch = page.getByRole('button', { name: /Factura #0482/ });
    await batch.waitFor();
    await expect.poll(() => batch.getAttribute('aria-expanded')).toBe('true');
    await page.getByRole('table', { name: /^Lote / }).getByRole('cell', { name: '+3' }).waitFor();

    await openSubtab(page, 'Kardex');
    const table = page.getByRole('table', { name: 'Kardex' });
    const entry = table.getByRole('row').filter({ hasText: 'Factura #0482' });
    await entry.getByText('Compra / Ingreso').waitFor();
    await entry.getByText('+3').waitFor();
    await entry.getByText('Jean Clásico Azul (28/Azul)').waitFor();
    await page.getByRole('button', { name: 'Ingresos' }).click();
    await expect.poll(() => table.getByRole('row').count()).toBe(1 + 3); // the entry and the two initial stocks
  });
});

