// The cart at a till's widths (1024x768, 1200x700, 1366x768) and at a
// tablet's (768x1024, in the ticket tab), with dual prices on: the table
// never scrolls sideways, its buttons take clicks where they are, and each
// line keeps its size and colour, its SKU and, where the garment has one,
// its "Div:" price in sight, whichever columns folded. Screenshots are kept
// in test-output/ (fit-cart-<width>.png).
import type { Locator, Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { JEAN_BARCODE, readyCounter } from './counterSetup';
import { TILL, TILL_NARROW, TILL_WIDE, expectClickable, expectFits, keepFitShot, resize, type Size } from './fitChecks';
import { FIT_TEST_MS } from './fitSetup';
import { e2e } from './harness';

const TABLET: Size = { width: 768, height: 1024 };

type Box = { x: number; y: number; width: number; height: number };

async function boxOf(locator: Locator): Promise<Box> {
  const box = await locator.boundingBox();
  if (!box) throw new Error('sin caja visible');
  return box;
}

const insideSideways = (inner: Box, outer: Box) => inner.x >= outer.x - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5;

/** The one copy of a text the cart shows (a folded column's other copy is hidden). */
function shown(table: Locator, text: string): Locator {
  return table.getByText(text, { exact: true }).filter({ visible: true });
}

/** What a line must show at every width, and what it must not. */
const LINES: { name: string; texts: string[]; absent: string[] }[] = [
  { name: 'Blusa Seda Roja', texts: ['S / Roja', 'BLUSA-S', 'Div: $15,00'], absent: [] },
  { name: 'Jean Clásico Azul', texts: ['28 / Azul', 'JEAN-28'], absent: ['Div: $25,00'] },
];

// Each check is read again until it holds: the cart folds its columns a
// frame or two after a resize, later still on a loaded machine.
async function expectLinesInSight(page: Page, what: string): Promise<void> {
  const table = page.getByRole('table', { name: 'Prendas en cuenta' });
  const cart = page.locator('.cart-table');
  for (const line of LINES) {
    const row = table.getByRole('row').filter({ hasText: line.name });
    for (const text of line.texts) {
      const found = shown(row, text);
      await expect.poll(() => found.count(), { message: `${what}: "${text}" de ${line.name}` }).toBe(1);
      await expect
        .poll(async () => insideSideways(await boxOf(found), await boxOf(cart)), { message: `${what}: "${text}" dentro del carrito` })
        .toBe(true);
    }
    for (const text of line.absent) await expect.poll(() => shown(row, text).count(), { message: `${what}: sin "${text}"` }).toBe(0);
  }
  await expect.poll(() => cart.evaluate((b) => b.scrollWidth - b.clientWidth), { message: `${what}: sin desplazamiento lateral` }).toBe(0);
}

describe("the cart at a till's width", { timeout: FIT_TEST_MS }, () => {
  e2e('from 768 px the cart keeps every line\'s size, SKU and Div price in sight, and its buttons in reach', async ({ page }) => {
    await readyCounter(page, { settings: { enable_dual_price: true } });
    await page.getByRole('article', { name: 'Blusa Seda Roja' }).getByRole('button', { name: 'Agregar al ticket' }).click();
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    // The jean by its code typed into the search field (Enter adds it), which no pace of the keys can spoil.
    const search = page.getByRole('searchbox', { name: 'Buscar producto' });
    await search.fill(JEAN_BARCODE);
    await search.press('Enter');
    await page.getByRole('heading', { name: 'Prendas en Cuenta (2)' }).waitFor();

    for (const size of [TILL_NARROW, TILL, TILL_WIDE, TABLET]) {
      const what = `${size.width}x${size.height}`;
      await resize(page, size);
      if (size.width < 1024) {
        const ticketTab = page.getByRole('tab', { name: /^Ticket \(2\)/ });
        await ticketTab.click();
        await page.getByRole('tab', { name: /^Ticket \(2\)/, selected: true }).waitFor();
      }
      await page.getByRole('table', { name: 'Prendas en cuenta' }).waitFor();
      await expectLinesInSight(page, what);
      await expectFits(page, what, true);
      const table = page.getByRole('table', { name: 'Prendas en cuenta' });
      expect(await expectClickable(table.getByRole('button'))).toBe(6);
      await keepFitShot(page, 'cart', size);
    }
  });
});
