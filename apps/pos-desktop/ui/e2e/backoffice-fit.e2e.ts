// The back-office screens as staff trip over them: the catalogue filter,
// an unknown code in merchandise entry, a notice beside the label print
// buttons, branch stock typed in several rows, local times in settings, the
// printer field on a phone, and the page's icon. Screenshots at 1200x700
// and 390x844 are kept in test-output/.
import type { Locator, Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { expectNoPageOverflow, keepShot, openSubtab, readyInventory } from './inventorySetup';
import { firstOwnerLogin, invoke, keepPageShot, openView, seedProducts, type ProductSeed } from './steps';

type Box = { x: number; y: number; width: number; height: number };

async function boxOf(locator: Locator): Promise<Box> {
  const box = await locator.boundingBox();
  if (!box) throw new Error('sin caja visible');
  return box;
}

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

const PRODUCTS: ProductSeed[] = [
  {
    name: 'Camisa Lino Blanca',
    category: 'Camisas',
    brand: 'Costa',
    price_list1_usd: 22,
    variants: [
      { sku: 'LINO-M', barcode: '7590000000011', size: 'M', color: 'Blanco', stock: 3 },
      { sku: 'LINO-L', barcode: null, size: 'L', color: 'Blanco', stock: 2 },
    ],
  },
  {
    name: 'Falda Plisada',
    category: 'Faldas',
    brand: 'Moda Sur',
    price_list1_usd: 30,
    variants: [{ sku: 'FALDA-S', barcode: null, size: 'S', color: 'Negro', stock: 4 }],
  },
];

async function catalogueNames(page: Page): Promise<string[]> {
  const table = page.getByRole('table', { name: 'Catálogo de productos' });
  return table.locator('.catalogue-name').allTextContents();
}

describe('back office', () => {
  for (const size of [
    { width: 1200, height: 700 },
    { width: 390, height: 844 },
  ]) {
    e2e(`at ${size.width}x${size.height} the catalogue filters by name, SKU and barcode`, async ({ page }) => {
      await readyInventory(page, PRODUCTS);
      await page.setViewportSize(size);
      const filter = page.getByLabel('Filtrar catálogo');
      const cases: [string, string[]][] = [
        ['lino', ['Camisa Lino Blanca']],
        ['FALDA-S', ['Falda Plisada']],
        ['7590000000011', ['Camisa Lino Blanca']],
        ['moda sur', ['Falda Plisada']],
        ['', ['Camisa Lino Blanca', 'Falda Plisada']],
      ];
      for (const [text, names] of cases) {
        await filter.fill(text);
        await expect.poll(async () => (await catalogueNames(page)).sort()).toEqual(names);
      }
      await filter.fill('zzz');
      await page.getByText('Ningún producto coincide con "zzz".').waitFor();
      await filter.fill('lino');
      await page.getByText('1 de 2').waitFor();
      await keepShot(page, `catalogue-filter-${size.width}`);
      await expectNoPageOverflow(page);
    });
  }

  e2e('an unknown code scanned into merchandise entry is named and cleared, and the next scan lands', async ({ page }) => {
    await readyInventory(page, PRODUCTS);
    await openSubtab(page, 'Ingreso de Mercancía');
    const search = page.getByPlaceholder('Buscar por nombre, SKU, código o talla (Enter agrega)...');
    await search.fill('7599999999990');
    await search.press('Enter');
    await page.getByRole('status').filter({ hasText: 'Código no registrado: 7599999999990' }).waitFor();
    await expect.poll(() => search.inputValue()).toBe('');
    await search.pressSequentially('7590000000011');
    await search.press('Enter');
    await page.getByRole('heading', { name: '2. Lista de Mercancía Recibida (1)' }).waitFor();
    await expect.poll(() => search.inputValue()).toBe('');
    await keepShot(page, 'restock-unknown-code-1200');
  });

  e2e('at 1200x700 a notice beside the label queue leaves its print buttons free', async ({ page }) => {
    await readyInventory(page, PRODUCTS);
    const catalogue = page.getByRole('table', { name: 'Catálogo de productos' });
    await catalogue.getByRole('row').filter({ hasText: 'Camisa Lino Blanca' }).getByRole('button', { name: 'Etiquetas' }).click();
    await page.getByRole('tab', { name: 'Etiquetas', selected: true }).waitFor();
    // No printer is set: the thermal print fails with a notice.
    await page.getByRole('button', { name: 'Imprimir Térmica 80mm' }).click();
    const toast = page.locator('.toast').first();
    await toast.waitFor();
    const box = await boxOf(toast);
    for (const label of ['Imprimir Térmica 80mm', 'PDF Rollo 80mm', 'PDF Hoja Carta (24/hoja)']) {
      expect(overlaps(box, await boxOf(page.getByRole('button', { name: label })))).toBe(false);
    }
    await keepShot(page, 'labels-notice-1200');
  });

  e2e('branch stock typed in several rows survives a row\'s save and is saved at once', async ({ page }) => {
    await firstOwnerLogin(page, '2580');
    await seedProducts(page, PRODUCTS);
    const branch = (await invoke(page, 'create_branch', { input: { name: 'Sucursal Centro', city: 'Valencia', address: '' } })) as {
      id: number;
      code: string;
    };
    await page.reload();
    await openView(page, 'Sucursales');
    await page.locator('.branch-card').filter({ hasText: branch.code }).click();
    const table = page.getByRole('table', { name: `Inventario de ${branch.code}` });
    const boxFor = (sku: string) => table.getByLabel(`Stock en ${branch.code} · ${sku}`);
    await boxFor('LINO-M').fill('5');
    await boxFor('LINO-L').fill('6');
    await boxFor('FALDA-S').fill('7');
    await page.getByRole('button', { name: 'Guardar cambios (3)' }).waitFor();
    await table
      .getByRole('row')
      .filter({ has: page.getByLabel(`Stock en ${branch.code} · LINO-M`) })
      .getByRole('button', { name: 'Guardar', exact: true })
      .click();
    await page.getByRole('status').filter({ hasText: `Stock actualizado en ${branch.code}` }).first().waitFor();
    await expect.poll(() => boxFor('LINO-L').inputValue()).toBe('6');
    await expect.poll(() => boxFor('FALDA-S').inputValue()).toBe('7');
    await page.getByRole('button', { name: 'Guardar cambios (2)' }).click();
    await page.getByRole('status').filter({ hasText: `Stock actualizado en ${branch.code}: 2 productos` }).waitFor();
    await page.getByRole('button', { name: 'Guardar cambios (0)' }).waitFor();
    const rows = (await invoke(page, 'get_branch_inventory', { branchId: branch.id })) as { sku: string; stock: number }[];
    expect(Object.fromEntries(rows.map((r) => [r.sku, r.stock]))).toEqual({ 'LINO-M': 5, 'LINO-L': 6, 'FALDA-S': 7 });
    await keepPageShot(page, 'branches-stock-1200');
    await page.setViewportSize({ width: 390, height: 844 });
    await keepPageShot(page, 'branches-stock-390');
  });

  e2e('on a phone the printer field shows its whole hint; the page has its icon', async ({ page, program }) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await firstOwnerLogin(page, '2580');
    await page.getByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }).click();
    await page.getByRole('button', { name: 'Configuración, Tasa BCV y Nube' }).click();
    const printer = page.getByPlaceholder('Seleccione o escriba tcp://192.168.1.200:9100');
    await printer.scrollIntoViewIfNeeded();
    const cut = await printer.evaluate((el) => {
      const input = el as HTMLInputElement;
      const style = getComputedStyle(input, '::placeholder');
      const canvas = document.createElement('canvas').getContext('2d') as CanvasRenderingContext2D;
      canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = input.clientWidth - parseFloat(getComputedStyle(input).paddingLeft) - parseFloat(getComputedStyle(input).paddingRight);
      return canvas.measureText(input.placeholder).width - room;
    });
    expect(cut).toBeLessThanOrEqual(0);
    await keepPageShot(page, 'settings-printer-390');

    const icon = await page.evaluate(() => document.querySelector('link[rel="icon"]')?.getAttribute('href'));
    expect(icon).toBe('/favicon.svg');
    const reply = await fetch(`${program.origin}/favicon.svg`);
    expect(reply.status).toBe(200);
    expect(reply.headers.get('content-type')).toBe('image/svg+xml');
    expect(await reply.text()).toContain('<svg');
  });
});
