// The spreadsheet import against the real program, opened from the inventory:
// .xlsx, .xls, .ods and a ";" CSV made here with the spreadsheet library, with
// a title row above Spanish headers in the shop's own column order, decimal
// commas and prices in bolivars; the mapping step, then the core's counts
// and products. The template downloaded from the page reads back through the
// same importer with every field mapped. Broken and hostile files are refused
// with a Spanish notice and import nothing.
import * as XLSX from '@e965/xlsx';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { PHONE, WIDE } from './cashSetup';
import { patchSettings } from './counterSetup';
import { OUTPUT_DIR, e2e } from './harness';
import { productNamed, type Product } from './inventorySetup';
import { firstOwnerLogin, invoke, openView, seedProducts } from './steps';

const RATE = 40;

/** A shop's sheet: a title row, then its own headers and order; prices and costs in bolivars. */
function shopRows(tag: string): unknown[][] {
  return [
    ['Inventario Boutique — junio'],
    ['Existencia', 'Descripción', 'Código', 'Precio Bs', 'Categoría', 'Talla', 'Costo Bs'],
    [3, `Franela Niño ${tag}`, `${tag}-1`, '480,50', 'Ropa Niños', 'M', '200,00'],
    [2, `Pantalón Señora ${tag}`, `${tag}-2`, 1200, 'Pantalones', '30', 800],
    [9, '', `${tag}-3`, '100,00', 'Ropa', 'S', ''],
  ];
}

function workbook(bookType: XLSX.BookType, rows: unknown[][]): Buffer {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'Inventario');
  return Buffer.from(XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer);
}

/** A ";" CSV with decimal commas, saved in Windows-1252 without a byte-order mark. */
function spanishCsv(rows: unknown[][]): Buffer {
  const sheet = XLSX.utils.aoa_to_sheet(rows.map((r) => r.map((c) => (typeof c === 'number' ? String(c).replace('.', ',') : c))));
  return Buffer.from(XLSX.utils.sheet_to_csv(sheet, { FS: ';', RS: '\r\n' }), 'latin1');
}

async function readyStore(page: Page): Promise<void> {
  await firstOwnerLogin(page, '2580');
  await patchSettings(page, { enable_dual_price: true });
  await invoke(page, 'set_bcv_rate_manual', { rate: RATE });
  await page.reload();
  await openView(page, 'Inventario');
  await page.getByRole('tab', { name: 'Catálogo' }).waitFor();
}

const dialogOf = (page: Page) => page.getByRole('dialog', { name: 'Importación Masiva desde Excel o CSV' });

async function openImport(page: Page) {
  await page.getByRole('button', { name: 'Importar Excel / CSV' }).click();
  const dialog = dialogOf(page);
  await dialog.getByRole('button', { name: 'Elegir Archivo' }).waitFor();
  return dialog;
}

async function pickFile(page: Page, name: string, buffer: Buffer): Promise<void> {
  await dialogOf(page).locator('input[type="file"]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer });
}

async function selectedColumn(page: Page, label: string): Promise<string> {
  return dialogOf(page)
    .getByLabel(label, { exact: true })
    .evaluate((s) => (s as HTMLSelectElement).selectedOptions[0]?.text ?? '');
}

const products = async (page: Page): Promise<Product[]> => (await invoke(page, 'list_products_with_variants')) as Product[];

/** Elements of the open dialog that reach past it, or a dialog wider than the window. */
async function dialogSpills(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const dialog = document.querySelector('[role="dialog"]');
    if (!dialog) return ['no dialog'];
    const found: string[] = [];
    const box = dialog.getBoundingClientRect();
    if (box.left < -1 || box.right > window.innerWidth + 1) found.push(`dialog spans ${box.left}-${box.right}`);
    if (dialog.scrollWidth > dialog.clientWidth + 1) found.push(`dialog scrolls sideways (${dialog.scrollWidth} > ${dialog.clientWidth})`);
    const clipped = (el: Element): boolean => {
      for (let p = el.parentElement; p && p !== dialog; p = p.parentElement) {
        if (getComputedStyle(p).overflowX !== 'visible') return true;
      }
      return false;
    };
    for (const el of Array.from(dialog.querySelectorAll('*'))) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || clipped(el)) continue;
      if (r.left < box.left - 1 || r.right > box.right + 1) {
        found.push(`${el.tagName.toLowerCase()}.${String(el.className)} "${(el.textContent ?? '').trim().slice(0, 30)}"`);
      }
    }
    return found;
  });
}

/** Screenshots of the dialog at the window's size and a phone's; nothing may spill out of it. */
async function keepDialogShots(page: Page, name: string): Promise<void> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  await page.evaluate(() =>
    document.querySelectorAll<HTMLButtonElement>('button[aria-label="Cerrar aviso"]').forEach((b) => b.click()),
  );
  for (const size of [WIDE, PHONE]) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: path.join(OUTPUT_DIR, `import-${name}-${size.width}.png`) });
    const dialog = page.getByRole('dialog');
    const scrolled = await dialog.evaluate((d) => {
      d.scrollTo(0, d.scrollHeight);
      return d.scrollTop;
    });
    if (scrolled > 0) {
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path: path.join(OUTPUT_DIR, `import-${name}-${size.width}-end.png`) });
      await dialog.evaluate((d) => d.scrollTo(0, 0));
    }
    await expect.poll(() => dialogSpills(page), { message: `${name} at ${size.width}px` }).toEqual([]);
  }
  await page.setViewportSize(WIDE);
}

describe('bulk import', () => {
  e2e('xlsx, xls, ods and a ";" CSV with Spanish headers, decimal commas and bolivar prices', async ({ page }) => {
    await readyStore(page);
    let dialog = await openImport(page);
    await keepDialogShots(page, 'upload');

    const files: [string, string, Buffer][] = [
      ['XLSX', 'inventario.xlsx', workbook('xlsx', shopRows('XLSX'))],
      ['XLS', 'inventario.xls', workbook('biff8', shopRows('XLS'))],
      ['ODS', 'inventario.ods', workbook('ods', shopRows('ODS'))],
      ['CSV', 'inventario.csv', spanishCsv(shopRows('CSV'))],
    ];
    for (const [tag, name, bytes] of files) {
      await pickFile(page, name, bytes);
      await dialog.getByText(`${name} · 3 fila(s) leída(s)`).waitFor();
      await expect.poll(() => selectedColumn(page, 'Nombre / Descripción *')).toBe('Col B: Descripción');
      await expect.poll(() => selectedColumn(page, 'Precio Venta (Lista 1) *')).toBe('Col D: Precio Bs');
      await expect.poll(() => selectedColumn(page, 'Stock / Cantidad')).toBe('Col A: Existencia');
      await expect.poll(() => selectedColumn(page, 'Costo de Compra')).toBe('Col G: Costo Bs');
      await expect.poll(() => selectedColumn(page, 'Categoría / Departamento')).toBe('Col E: Categoría');
      await expect.poll(() => selectedColumn(page, 'Código / SKU / Ref')).toBe('Col C: Código');
      await expect.poll(() => selectedColumn(page, 'Talla / Medida')).toBe('Col F: Talla');
      await expect.poll(() => selectedColumn(page, 'Marca')).toBe('— No importar —');
      await dialog.getByText('2 válida(s)').waitFor();
      await dialog.getByText('1 incompleta(s) (se omitirán)').waitFor();

      await dialog.getByRole('button', { name: 'Bs (÷ BCV)' }).click();
      const preview = dialog.getByRole('table', { name: 'Vista previa de la importación' });
      await preview.getByRole('row').filter({ hasText: `Franela Niño ${tag}` }).filter({ hasText: '$12,01' }).waitFor();
      if (tag === 'XLSX') await keepDialogShots(page, 'mapping');

      await dialog.getByRole('button', { name: 'Importar 2 Producto(s)' }).click();
      await dialog.getByText('¡Importación Completada!').waitFor();
      await expect.poll(() => dialog.getByLabel('Creados: 2').count()).toBe(1);
      await expect.poll(() => dialog.getByLabel('Omitidos: 0').count()).toBe(1);
      if (tag === 'XLSX') await keepDialogShots(page, 'done');
      // The step's own button, not the "×" of the dialog's head (also named "Cerrar").
      await dialog.locator('.bulk-done').getByRole('button', { name: 'Cerrar' }).click();

      const shirt = await productNamed(page, `Franela Niño ${tag}`);
      expect(shirt).toMatchObject({ category: 'Ropa Niños', price_list1_usd: 12.01, cost_usd: 5, price_list2_usd: null });
      expect(shirt.variants.map((v) => [v.sku, v.size, v.color, v.stock, v.min_stock])).toEqual([[`${tag}-1`, 'M', 'Estándar', 3, 2]]);
      const trousers = await productNamed(page, `Pantalón Señora ${tag}`);
      expect(trousers).toMatchObject({ category: 'Pantalones', price_list1_usd: 30, cost_usd: 20 });
      expect(trousers.variants[0]).toMatchObject({ sku: `${tag}-2`, size: '30', stock: 2 });
      await page.getByRole('table', { name: 'Catálogo de productos' }).getByText(`Pantalón Señora ${tag}`, { exact: true }).waitFor();
      dialog = await openImport(page);
    }
    expect((await products(page)).map((p) => p.name).filter((n) => n.includes('-3'))).toEqual([]);

    // The same CSV again, with duplicates skipped: the core counts them and changes nothing.
    await pickFile(page, 'inventario.csv', spanishCsv(shopRows('CSV')));
    // The dialog kept the currency from the last opening.
    await expect.poll(() => dialog.getByRole('button', { name: 'Bs (÷ BCV)' }).getAttribute('aria-pressed')).toBe('true');
    await dialog.getByRole('button', { name: 'Omitir filas duplicadas' }).click();
    await dialog.getByRole('button', { name: 'Importar 2 Producto(s)' }).click();
    await dialog.getByLabel('Omitidos: 2').waitFor();
    await expect.poll(() => dialog.getByLabel('Creados: 0').count()).toBe(1);
    expect((await products(page)).length).toBe(8);
  });

  e2e('the downloaded template reads back with every field mapped and imports its two examples', async ({ page }) => {
    await readyStore(page);
    const dialog = await openImport(page);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog.getByRole('button', { name: 'Descargar Plantilla (.xlsx)' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('Plantilla_Productos_CARBUNEX.xlsx');
    await page.getByRole('status').filter({ hasText: 'Plantilla Excel descargada.' }).first().waitFor();
    const template = await readFile((await download.path()) as string);

    await pickFile(page, 'Plantilla_Productos_CARBUNEX.xlsx', template);
    await dialog.getByText('Plantilla_Productos_CARBUNEX.xlsx · 2 fila(s) leída(s)').waitFor();
    const selects = dialog.getByRole('combobox');
    await expect.poll(() => selects.count()).toBe(12);
    const chosen = await selects.evaluateAll((list) => list.map((s) => (s as HTMLSelectElement).value));
    expect(chosen.filter((v) => v === '-1')).toEqual([]);
    expect(new Set(chosen).size).toBe(12);
    await dialog.getByRole('button', { name: 'Importar 2 Producto(s)' }).click();
    await dialog.getByLabel('Creados: 2').waitFor();

    const shirt = await productNamed(page, 'Franela Algodón Básica');
    expect(shirt).toMatchObject({ category: 'Ropa', brand: 'CBX', cost_usd: 6.5, price_list1_usd: 12, price_list2_usd: 10.5 });
    expect(shirt.variants[0]).toMatchObject({ sku: 'CAM-001', size: 'M', color: 'Negro', stock: 15, min_stock: 3 });
    expect(shirt.variants[0].barcode).toMatch(/^\d{13}$/); // generated: the template leaves it empty
    const shoe = await productNamed(page, 'Zapato Deportivo Runner');
    expect(shoe.variants[0]).toMatchObject({ sku: 'ZAP-002', barcode: '7591234500013', size: '41', stock: 8, min_stock: 2 });
  });

  e2e('rows that meet stored products are named before the import; blank cells keep what those products have', async ({ page }) => {
    await firstOwnerLogin(page, '2580');
    await seedProducts(page, [
      { name: 'Franela Oversize', category: 'Franelas', brand: 'CBX', cost_usd: 5, price_list1_usd: 12, variants: [{ sku: 'FO-1', barcode: '7591111111116', size: 'L', color: 'Negro', stock: 4 }] },
      { name: 'Jean Slim', category: 'Pantalones', cost_usd: 14, price_list1_usd: 28, variants: [{ sku: 'JE-1', size: '30', color: 'Azul', stock: 2 }] },
    ]);
    await page.reload();
    await openView(page, 'Inventario');
    await page.getByRole('tab', { name: 'Catálogo' }).waitFor();
    const dialog = await openImport(page);
    const rows = [
      ['Codigo_SKU', 'Codigo_Barras', 'Nombre_Producto', 'Categoria', 'Costo_USD', 'Precio_Venta_USD', 'Talla', 'Stock'],
      ['CAM-013', '7591111111116', 'Camisa código repetido', '', '', 15, '', ''],
      ['JE-1', '', 'Jean Slim', '', '', 30, '', 6],
      ['GO-1', '', 'Gorra Nueva', 'Accesorios', 3, 8, '', 5],
    ];
    await pickFile(page, 'reposicion.xlsx', workbook('xlsx', rows));
    await dialog.getByText('reposicion.xlsx · 3 fila(s) leída(s)').waitFor();
    await dialog.getByRole('button', { name: 'USD ($)' }).click();

    const preview = dialog.getByRole('table', { name: 'Vista previa de la importación' });
    const repeated = preview.getByRole('row').filter({ hasText: 'Camisa código repetido' });
    await repeated.getByText('Actualiza «Franela Oversize»').waitFor();
    await repeated.getByText('Coincide por código de barras con «Franela Oversize»').waitFor();
    await preview.getByRole('row').filter({ hasText: 'Jean Slim' }).getByText('Actualiza «Jean Slim»').waitFor();
    await preview.getByRole('row').filter({ hasText: 'Gorra Nueva' }).getByText('Nuevo', { exact: true }).waitFor();
    // A blank cell of a row that updates reads as kept.
    await expect.poll(() => repeated.getByText('sin cambio').count()).toBeGreaterThan(0);
    const listed = dialog.getByLabel('Filas que ya existen');
    await listed.getByText('2 fila(s) actualizarán productos existentes:').waitFor();
    await listed.getByText('Fila 1 · Camisa código repetido → «Franela Oversize»').waitFor();
    await listed.getByText('Fila 2 · Jean Slim → «Jean Slim»').waitFor();
    await keepDialogShots(page, 'matches');

    // With duplicates skipped the same rows say so.
    await dialog.getByRole('button', { name: 'Omitir filas duplicadas' }).click();
    await listed.getByText('2 fila(s) ya existen y se omitirán:').waitFor();
    await repeated.getByText('Se omite: ya existe «Franela Oversize»').waitFor();
    await dialog.getByRole('button', { name: 'Actualizar precio y stock' }).click();

    await dialog.getByRole('button', { name: 'Importar 3 Producto(s)' }).click();
    await dialog.getByText('¡Importación Completada!').waitFor();
    await expect.poll(() => dialog.getByLabel('Actualizados: 2').count()).toBe(1);
    const done = dialog.locator('.bulk-updated');
    await done.getByText('Productos actualizados:').waitFor();
    await done.getByText('Franela Oversize → Camisa código repetido').waitFor();
    await done.getByText('Jean Slim', { exact: true }).waitFor();
    await keepDialogShots(page, 'updated-names');

    // The blank cells kept category, cost, size and stock; the written ones replaced theirs.
    const renamed = await productNamed(page, 'Camisa código repetido');
    expect(renamed).toMatchObject({ category: 'Franelas', brand: 'CBX', cost_usd: 5, price_list1_usd: 15 });
    expect(renamed.variants.map((v) => [v.sku, v.size, v.color, v.stock])).toEqual([['FO-1', 'L', 'Negro', 4]]);
    const jean = await productNamed(page, 'Jean Slim');
    expect(jean).toMatchObject({ category: 'Pantalones', cost_usd: 14, price_list1_usd: 30 });
    expect(jean.variants[0]).toMatchObject({ size: '30', stock: 6 });
    await expect.poll(() => productNamed(page, 'Gorra Nueva')).toMatchObject({ category: 'Accesorios', cost_usd: 3 });
  });

  e2e('broken and hostile files get a Spanish notice and import nothing', async ({ page }) => {
    await readyStore(page);
    const dialog = await openImport(page);
    const good = workbook('xlsx', shopRows('OK'));

    const unsaved = XLSX.utils.aoa_to_sheet([['Nombre', 'Precio'], ['Franela', 1]]);
    unsaved.B2 = { t: 'n', f: 'A1*2' } as XLSX.CellObject;
    const formulas = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(formulas, unsaved, 'Precios');

    const bomb = Buffer.from(good);
    let end = bomb.length - 22;
    while (bomb.readUInt32LE(end) !== 0x06054b50) end--;
    bomb.writeUInt32LE(900 * 1024 * 1024, bomb.readUInt32LE(end + 16) + 24);

    const tall = [['Nombre', 'Precio'], ...Array.from({ length: 50_020 }, (_, i) => [`Prenda ${i}`, 1])];
    const cases: [string, Buffer, string][] = [
      ['cortado.xlsx', good.subarray(0, 700), 'No se pudo leer el archivo Excel/CSV: el archivo está dañado o no es una hoja de cálculo válida.'],
      ['texto.ods', Buffer.from('Nombre;Precio\nFranela;1'), 'No se pudo leer el archivo Excel/CSV: el archivo está dañado o no es una hoja de cálculo válida.'],
      ['bomba.xlsx', bomb, 'No se pudo leer el archivo Excel/CSV: su contenido descomprimido es demasiado grande para una lista de productos.'],
      [
        'formulas.xlsx',
        Buffer.from(XLSX.write(formulas, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer),
        'La hoja "Precios" tiene fórmulas sin valor calculado.',
      ],
      ['enorme.csv', Buffer.from(tall.map((r) => r.join(';')).join('\n')), 'La hoja "Hoja1" tiene más de 50.000 filas con datos.'],
      ['vacio.csv', Buffer.alloc(0), 'La hoja seleccionada está vacía.'],
    ];
    for (const [name, bytes, message] of cases) {
      await pickFile(page, name, bytes);
      await page.getByRole('status').filter({ hasText: message }).first().waitFor();
      await dialog.getByRole('button', { name: 'Elegir Archivo' }).waitFor();
      await expect.poll(() => dialog.getByRole('button', { name: 'Elegir Archivo' }).isEnabled()).toBe(true);
    }
    await expect.poll(() => products(page)).toEqual([]);
  });
});
