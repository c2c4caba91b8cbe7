// What the inventory's end-to-end tests stand on: an owner logged in with a
// new PIN, products made through the core's own commands, the inventory view
// opened from the sidebar, readers of the core's records, and screenshots
// kept as test artefacts (test-output/inventory-<name>.png).

import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { OUTPUT_DIR } from './harness';
import { firstOwnerLogin, invoke, openView } from './steps';

export interface VariantSeed {
  sku: string;
  barcode?: string | null;
  size: string;
  color: string;
  stock: number;
}

export interface ProductSeed {
  name: string;
  category: string;
  brand?: string;
  cost_usd?: number;
  price_list1_usd: number;
  price_list2_usd?: number | null;
  wholesale_mode?: 'none' | 'unit' | 'pack';
  wholesale_min_qty?: number | null;
  wholesale_price1_usd?: number | null;
  variants: VariantSeed[];
}

export interface Variant {
  id: number;
  sku: string;
  barcode: string | null;
  size: string;
  color: string;
  stock: number;
  min_stock: number;
}

export interface Product {
  id: number;
  name: string;
  category: string;
  brand: string;
  cost_usd: number;
  price_list1_usd: number;
  price_list2_usd: number | null;
  wholesale_mode: string;
  wholesale_min_qty: number | null;
  wholesale_price1_usd: number | null;
  wholesale_price2_usd: number | null;
  variants: Variant[];
}

export async function seedProducts(page: Page, products: ProductSeed[]): Promise<void> {
  for (const p of products) {
    await invoke(page, 'save_product_with_variants', {
      input: {
        id: null,
        name: p.name,
        category: p.category,
        brand: p.brand ?? '',
        cost_usd: p.cost_usd ?? 5,
        price_list1_usd: p.price_list1_usd,
        price_list2_usd: p.price_list2_usd ?? null,
        wholesale_mode: p.wholesale_mode ?? 'none',
        wholesale_min_qty: p.wholesale_min_qty ?? null,
        wholesale_price1_usd: p.wholesale_price1_usd ?? null,
        wholesale_price2_usd: null,
        active: true,
        variants: p.variants.map((v) => ({ id: null, barcode: null, min_stock: 1, ...v })),
      },
      autoBarcode: false,
    });
  }
}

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
  expect(await page.getByRole('tab', { name: label, exact: true }).getAttribute('aria-selected')).toBe('true');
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

/** A screenshot kept as a test artefact. */
export async function keepShot(page: Page, name: string, fullPage = false): Promise<string> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  const file = path.join(OUTPUT_DIR, `inventory-${name}.png`);
  await page.screenshot({ path: file, fullPage });
  return file;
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

/** The notice with this text (toasts carry a "×" after it). */
export async function waitToast(page: Page, text: string): Promise<void> {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor();
}
