// What the counter's end-to-end tests stand on: an owner logged in with a
// new PIN, a small catalogue made through the core's own commands, store
// settings switched as a test needs, and optionally an open register. The
// page is reloaded so the shell reads the settings again.

import type { Page } from 'playwright-core';
import { firstOwnerLogin, invoke, keepPageShot, seedProducts, type ProductSeed } from './steps';

/** A 13-digit code for the scanner, a garment in several sizes and a bag sold in one form. */
export const JEAN_BARCODE = '7591234567890';
export const CATALOGUE: ProductSeed[] = [
  {
    name: 'Jean Clásico Azul',
    category: 'Pantalones',
    brand: 'Carbu',
    price_list1_usd: 25,
    variants: [
      { sku: 'JEAN-28', barcode: JEAN_BARCODE, size: '28', color: 'Azul', stock: 5 },
      { sku: 'JEAN-30', barcode: '7591234567906', size: '30', color: 'Azul', stock: 3 },
    ],
  },
  {
    name: 'Blusa Seda Roja',
    category: 'Blusas',
    brand: 'Moda Sur',
    price_list1_usd: 18,
    price_list2_usd: 15,
    variants: [{ sku: 'BLUSA-S', barcode: '7591234567913', size: 'S', color: 'Roja', stock: 4 }],
  },
  {
    name: 'Cartera Cuero',
    category: 'Accesorios',
    brand: 'Carbu',
    price_list1_usd: 40,
    variants: [{ sku: 'CART-U', barcode: null, size: 'Única', color: 'Estándar', stock: 2 }],
  },
];

/** The counter's catalogue, every variant with a minimum stock of 0. */
export async function seedCatalogue(page: Page, products: ProductSeed[] = CATALOGUE): Promise<void> {
  await seedProducts(page, products, 0);
}

export async function patchSettings(page: Page, patch: Record<string, unknown>): Promise<void> {
  const current = (await invoke(page, 'get_store_settings')) as Record<string, unknown>;
  await invoke(page, 'update_store_settings', { input: { ...current, ...patch } });
}

export interface CounterOptions {
  openRegister?: boolean;
  settings?: Record<string, unknown>;
}

/** Logs the owner in on a fresh store, seeds it and lands on the counter. */
export async function readyCounter(page: Page, options: CounterOptions = {}): Promise<void> {
  await firstOwnerLogin(page, '2580');
  await seedCatalogue(page);
  await invoke(page, 'set_bcv_rate_manual', { rate: 40 });
  if (options.settings) await patchSettings(page, options.settings);
  if (options.openRegister ?? true) await invoke(page, 'open_register', { openingUsd: 20, openingBs: 500 });
  await page.reload();
  await page.getByRole('article', { name: 'Jean Clásico Azul' }).first().waitFor();
}

/** Takes the focus out of any field, so key presses reach the scanner. */
export async function blurFields(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/**
 * A barcode scanner's burst: the code's keys and then Enter, back to back as
 * the device sends them. They are dispatched in one task of the page: keys
 * sent from the test one at a time can reach a loaded page further apart
 * than the gap that tells a scanner from a person, and be taken for typing.
 */
export async function scan(page: Page, code: string): Promise<void> {
  await blurFields(page);
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) {
      target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      target.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true, cancelable: true }));
    }
  }, [...code, 'Enter']);
}

/** The same keys typed by a person, `gapMs` apart (a person is never faster on a loaded machine), then Enter. */
export async function typeByHand(page: Page, code: string, gapMs: number): Promise<void> {
  await blurFields(page);
  await page.keyboard.type(code, { delay: gapMs });
  await page.keyboard.press('Enter');
}

/** A screenshot kept as a test artefact (test-output/counter-<name>.png). */
export function keepScreenshot(page: Page, name: string, fullPage = false): Promise<string> {
  return keepPageShot(page, `counter-${name}`, fullPage);
}

/** The commands the page sent, by name, as the test saw them leave. */
export function watchCommands(page: Page): string[] {
  const sent: string[] = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__invoke')) return;
    try {
      sent.push((JSON.parse(request.postData() ?? '{}') as { cmd?: string }).cmd ?? '');
    } catch {
      // not a command call
    }
  });
  return sent;
}
