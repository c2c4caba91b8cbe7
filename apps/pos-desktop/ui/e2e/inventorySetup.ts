// What the inventory's end-to-end tests stand on: an owner logged in with a
// new PIN, products made through the core's own commands, the inventory view
// opened from the sidebar, readers of the core's records, and screenshots
// kept as test artefacts (test-output/inventory-<name>.png).

import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { ProductVariantDto, ProductWithVariantsDto } from '../src/lib/types';
import { firstOwnerLogin, invoke, keepPageShot, openView, seedProducts, type ProductSeed } from './steps';

export { seedProducts, waitToast } from './steps';

/** A stored variant: the core's record, with its id. */
export type Variant = ProductVariantDto & { id: number };

/** A stored product as the core lists it: the core's record, with its id and stored variants. */
export type Product = Omit<ProductWithVariantsDto, 'id' | 'variants'> & { id: number; variants: Variant[] };

/** Logs the owner in on a fresh store, seeds it, and opens the inventory view. */
export async function readyInventory(page: Page, products: ProductSeed[] = []): Promise<void> {
  await firstOwnerLogin(page, '2580');
  await seedProducts(page, products);
  await invoke(page, 'set_bcv_rate_manual', { rate: 40 });
  await page.reload();
  await openView(page, 'Inventario');
  await page.getByRole('tab', { name: 'Catálogo' }).waitFor();
  if (products.length) await page.getByRole('table', { name: 'Catálogo de productos' }).getByText(products[0].name).waitFor();
}

export async function openSubtab(page: Page, label: string): Promise<void> {
  await page.getByRole('tab', { name: label, exact: true }).click();
  await page.getByRole('tab', { name: label, exact: true, selected: true }).waitFor();
}

export async function productNamed(page: Page, name: string): Promise<Product> {
  const list = (await invoke(page, 'list_products_with_variants')) as Product[];
  const found = list.find((p) => p.name === name);
  if (!found) throw new Error(`El núcleo no tiene el producto ${name}`);
  return found;
}

export async function kardex(page: Page): Promise<{ movement_type: string; qty_delta: number; sku: string; note: string }[]> {
  return (await invoke(page, 'get_kardex', { limit: 250 })) as { movement_type: string; qty_delta: number; sku: string; note: string }[];
}

/** A screenshot kept as a test artefact (test-output/inventory-<name>.png). */
export function keepShot(page: Page, name: string, fullPage = false): Promise<string> {
  return keepPageShot(page, `inventory-${name}`, fullPage);
}

/** Nothing on the page is wider than the window (inner boxes that scroll on their own are fine). */
export async function expectNoPageOverflow(page: Page): Promise<void> {
  const overflow = await page.evaluate(() => {
    const main = document.querySelector('main');
    const doc = document.documentElement;
    return {
      page: doc.scrollWidth - doc.clientWidth,
      main: main ? main.scrollWidth - main.clientWidth : 0,
    };
  });
  expect(overflow).toEqual({ page: 0, main: 0 });
}
