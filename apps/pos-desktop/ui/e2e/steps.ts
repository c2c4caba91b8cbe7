// Steps the end-to-end tests share, written as a person does them, and the
// few things they make through the core's own commands.

import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { OUTPUT_DIR } from './harness';

export const OWNER_ROW = '[role="option"][title="Dueño / Administrador"]';
export const INITIAL_PIN = '6318';

/** Calls a command the way the page does, through the program's own bridge. */
export async function invoke(page: Page, cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const envelope = await page.evaluate(
    async ({ cmd, args }) => {
      const token = new URLSearchParams(window.location.search).get('token') ?? '';
      const res = await fetch('/__invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Carbunex-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      return (await res.json()) as { ok: boolean; result?: unknown; error?: string };
    },
    { cmd, args },
  );
  if (!envelope.ok) throw new Error(`${cmd}: ${envelope.error}`);
  return envelope.result;
}

export async function typePinAndEnter(page: Page, pin: string): Promise<void> {
  const field = page.getByLabel('PIN', { exact: true });
  await field.fill(pin);
  await field.press('Enter');
}

export async function loginAs(page: Page, rowSelector: string, pin: string): Promise<void> {
  await page.locator(rowSelector).click();
  await typePinAndEnter(page, pin);
}

/** The dialog that opens by itself while the user still has the initial PIN. */
export async function changeForcedPin(page: Page, currentPin: string, newPin: string): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
  await dialog.waitFor();
  await dialog.getByLabel('PIN actual').fill(currentPin);
  await dialog.getByLabel('Nuevo PIN').fill(newPin);
  await dialog.getByRole('button', { name: 'Guardar Nuevo PIN' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The owner's first login on a fresh store, ending with a new PIN. */
export async function firstOwnerLogin(page: Page, newPin: string): Promise<void> {
  await loginAs(page, OWNER_ROW, INITIAL_PIN);
  await changeForcedPin(page, INITIAL_PIN, newPin);
}

export async function logout(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Salir' }).click();
  await page.getByRole('button', { name: 'Entrar a CARBUNEX' }).waitFor();
}

export async function sidebarEntries(page: Page): Promise<string[]> {
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });
  await nav.waitFor();
  return (await nav.getByRole('button').allTextContents()).map((t) => t.trim());
}

export async function openView(page: Page, sidebarLabel: string): Promise<void> {
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: sidebarLabel, exact: true }).click();
}

/** The notice with this text (toasts carry a "×" after it). */
export async function waitToast(page: Page, text: string): Promise<void> {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor();
}

export async function expectToast(page: Page, text: string): Promise<void> {
  await waitToast(page, text);
  await expect.poll(() => page.getByRole('status').filter({ hasText: text }).count()).toBeGreaterThan(0);
}

/** A screenshot kept as a test artefact (test-output/<stem>.png). */
export async function keepPageShot(page: Page, stem: string, fullPage = false): Promise<string> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  const file = path.join(OUTPUT_DIR, `${stem}.png`);
  await page.screenshot({ path: file, fullPage });
  return file;
}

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

/**
 * Saves products through `save_product_with_variants` as the editor would,
 * with their own barcodes only; what a seed leaves out is the editor's
 * default, and every variant's minimum stock is `minStock`.
 */
export async function seedProducts(page: Page, products: ProductSeed[], minStock = 1): Promise<void> {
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
        variants: p.variants.map((v) => ({ id: null, barcode: null, ...v, min_stock: minStock })),
      },
      autoBarcode: false,
    });
  }
}

/** The variant id of a SKU, read from the core's catalogue. */
export async function variantId(page: Page, sku: string): Promise<number> {
  const products = (await invoke(page, 'list_products_with_variants')) as { variants: { id: number; sku: string }[] }[];
  const found = products.flatMap((p) => p.variants).find((v) => v.sku === sku);
  if (!found) throw new Error(`No existe la variante ${sku}`);
  return found.id;
}

export interface SalePayment {
  method: string;
  currency: 'USD' | 'VES';
  amount: number;
}

export interface SaleOrder {
  items: { variant_id: number; qty: number }[];
  payments: SalePayment[];
  customerName?: string;
  sellerId?: number | null;
  casheaOrderRef?: string | null;
}

/**
 * A sale sent to `create_sale` as the counter sends it: no change in dollar
 * notes, any change in cash bolivars, no customer document, and a walk-in
 * customer unless the order names one.
 */
export async function createSale(page: Page, order: SaleOrder): Promise<unknown> {
  return invoke(page, 'create_sale', {
    req: {
      items: order.items,
      payments: order.payments.map((p) => ({
        method: p.method,
        currency: p.currency,
        amount_original: p.amount,
        reference_code: '',
        note_serial: '',
      })),
      requested_change_usd: 0,
      change_method_bs: 'efectivo_bs',
      seller_id: order.sellerId ?? null,
      customer_name: order.customerName ?? 'Cliente Mostrador',
      customer_doc: '',
      cashea_order_ref: order.casheaOrderRef ?? null,
    },
  });
}

export interface LayawayOrder {
  customer: string;
  phone?: string;
  variantId: number;
  deposit: SalePayment;
  reference?: string;
}

/** One garment put aside with its first deposit, as the layaway form sends it; the layaway's id. */
export async function createLayaway(page: Page, order: LayawayOrder): Promise<number> {
  return (await invoke(page, 'create_layaway', {
    req: {
      customer_name: order.customer,
      customer_phone: order.phone ?? '',
      variant_id: order.variantId,
      qty: 1,
      initial_method: order.deposit.method,
      initial_currency: order.deposit.currency,
      initial_amount_original: order.deposit.amount,
      reference_code: order.reference ?? '',
    },
  })) as number;
}
