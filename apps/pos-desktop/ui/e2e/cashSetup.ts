// What the cash, Cashea and expenses end-to-end tests stand on: staff made
// through the core, sales made through `create_sale` as the counter would
// send them, and screenshots at the window's size and a phone's, each
// checked for content that spills out of its box.

import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { seedCatalogue } from './counterSetup';
import { OUTPUT_DIR } from './harness';
import { createSale, firstOwnerLogin, invoke, loginAs, logout, variantId, type SalePayment } from './steps';

export { variantId } from './steps';

export const OWNER_PIN = '2580';
export const WIDE = { width: 1200, height: 700 };
export const PHONE = { width: 390, height: 844 };

/** The owner logged in on a fresh store with the counter's catalogue and a rate of 40. */
export async function readyStore(page: Page): Promise<void> {
  await firstOwnerLogin(page, OWNER_PIN);
  await seedCatalogue(page);
  await invoke(page, 'set_bcv_rate_manual', { rate: 40 });
}

export interface SaleRow {
  id: number;
  ticket_number: string;
  status: string;
  total_usd: number;
}

/** A sale as the counter sends it: one unit of each SKU, the given payments. */
export async function makeSale(
  page: Page,
  skus: string[],
  payments: SalePayment[],
  casheaOrderRef: string | null = null,
): Promise<SaleRow> {
  const items = [];
  for (const sku of skus) items.push({ variant_id: await variantId(page, sku), qty: 1 });
  return (await createSale(page, { items, payments, casheaOrderRef })) as SaleRow;
}

/** A cashier made by the owner; they log in with `pin` and are not asked to change it. */
export async function makeCashier(page: Page, fullName: string, pin: string): Promise<void> {
  await invoke(page, 'save_user', {
    input: { id: null, full_name: fullName, role: 'cashier', pin, commission_pct: 0, active: true },
  });
}

/** Logs out whoever is in and logs `fullName` in. */
export async function switchUser(page: Page, fullName: string, pin: string): Promise<void> {
  await logout(page);
  await loginAs(page, `[role="option"][title="${fullName}"]`, pin);
  await page.getByRole('button', { name: 'Salir' }).waitFor();
}

/** Goes to a view through the navigation the width shows (the sidebar from 768 px). */
export async function goTo(page: Page, label: string): Promise<void> {
  const wide = (page.viewportSize()?.width ?? WIDE.width) >= 768;
  const nav = page.getByRole('navigation', { name: wide ? 'Navegación principal' : 'Navegación inferior' });
  await nav.getByRole('button', { name: label, exact: true }).click();
}

/**
 * The core's own today ("YYYY-MM-DD"). The browser of the tests runs in the
 * shops' time zone, the program in the machine's; dates the core filters by
 * its today are taken from it.
 */
export async function coreToday(page: Page): Promise<string> {
  return ((await invoke(page, 'list_expenses', { dateFrom: null, dateTo: null, category: null })) as { date_to: string })
    .date_to;
}

/**
 * Elements of the main area that reach past its sides. Whatever sits inside
 * a box that clips or scrolls (a wide table scrolling sideways, a text cut
 * with an ellipsis) is that box's business; the box itself must fit.
 */
async function spills(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const main = document.querySelector('main');
    if (!main) return ['no main area'];
    const found: string[] = [];
    const pageWidth = document.documentElement.scrollWidth;
    if (pageWidth > window.innerWidth + 1) found.push(`page ${pageWidth}px wider than ${window.innerWidth}px`);
    const insideClippingBox = (el: Element): boolean => {
      for (let p = el.parentElement; p && p !== main; p = p.parentElement) {
        if (getComputedStyle(p).overflowX !== 'visible') return true;
      }
      return false;
    };
    const area = main.getBoundingClientRect();
    for (const el of Array.from(main.querySelectorAll('*'))) {
      const rect = el.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0 || insideClippingBox(el)) continue;
      if (rect.left < area.left - 1 || rect.right > area.right + 1) {
        const text = (el.textContent ?? '').trim().slice(0, 40);
        found.push(
          `${el.tagName.toLowerCase()}.${String(el.className)} "${text}" spans ${Math.round(rect.left)}-${Math.round(rect.right)}, main ${Math.round(area.left)}-${Math.round(area.right)}`,
        );
      }
    }
    if (main.scrollWidth > main.clientWidth + 1) found.push(`main scrolls sideways (${main.scrollWidth} > ${main.clientWidth})`);
    return found;
  });
}

/** Two frames: the layout after a resize or scroll has been drawn. */
const settled = (page: Page): Promise<void> =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

/**
 * Keeps screenshots of the current view at the window's size and a phone's
 * (test-output/<name>-1200.png and <name>-390.png, plus "-end" ones scrolled
 * to the bottom of the view) and fails when anything spills out of its box.
 */
export async function keepShots(page: Page, name: string): Promise<void> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  // Notices float over the screen by design; closed so the shots show the screen.
  await page.evaluate(() =>
    document.querySelectorAll<HTMLButtonElement>('button[aria-label="Cerrar aviso"]').forEach((b) => b.click()),
  );
  for (const size of [WIDE, PHONE]) {
    await page.setViewportSize(size);
    await page.locator('main').evaluate((m) => m.scrollTo(0, 0));
    await settled(page);
    await page.screenshot({ path: path.join(OUTPUT_DIR, `${name}-${size.width}.png`) });
    const bottom = await page.locator('main').evaluate((m) => {
      m.scrollTo(0, m.scrollHeight);
      return m.scrollTop;
    });
    if (bottom > 0) {
      await settled(page);
      await page.screenshot({ path: path.join(OUTPUT_DIR, `${name}-${size.width}-end.png`) });
    }
    await expect.poll(() => spills(page), { message: `${name} at ${size.width}px` }).toEqual([]);
  }
  await page.setViewportSize(WIDE);
  await page.locator('main').evaluate((m) => m.scrollTo(0, 0));
}
