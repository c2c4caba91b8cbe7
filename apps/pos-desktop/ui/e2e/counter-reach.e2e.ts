// The counter as staff use it all day at 1024x700, 1200x700 and 390x844:
// the cart table fits its box, notices never cover nor take the clicks of
// the primary actions, and the charge button stays in reach on a phone.
// Screenshots are kept in test-output/.
import type { Locator, Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { JEAN_BARCODE, keepScreenshot, readyCounter, scan } from './counterSetup';

type Box = { x: number; y: number; width: number; height: number };

async function boxOf(locator: Locator): Promise<Box> {
  const box = await locator.boundingBox();
  if (!box) throw new Error('sin caja visible');
  return box;
}

const inside = (inner: Box, outer: Box) =>
  inner.x >= outer.x - 0.5 &&
  inner.y >= outer.y - 0.5 &&
  inner.x + inner.width <= outer.x + outer.width + 0.5 &&
  inner.y + inner.height <= outer.y + outer.height + 0.5;

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** The notice with this text, and its box. */
async function notice(page: Page, text: string): Promise<Box> {
  const toast = page.getByRole('status').filter({ hasText: text }).first();
  await toast.waitFor();
  return boxOf(toast);
}

/** A blouse from its card and a jean by the scanner (on wide screens the cards give way to the cart). */
async function addTwoLines(page: Page): Promise<void> {
  await page.getByRole('article', { name: 'Blusa Seda Roja' }).getByRole('button', { name: 'Agregar al ticket' }).click();
  await scan(page, JEAN_BARCODE);
}

describe('counter within reach', () => {
  for (const size of [
    { width: 1024, height: 700 },
    { width: 1200, height: 700 },
  ]) {
    e2e(`at ${size.width}x${size.height} the cart's total and remove buttons lie inside the cart box`, async ({ page }) => {
      await page.setViewportSize(size);
      await readyCounter(page);
      await addTwoLines(page);
      const table = page.getByRole('table', { name: 'Prendas en cuenta' });
      await table.waitFor();
      const box = await boxOf(page.locator('.cart-table'));
      const removes = table.getByRole('button', { name: 'Eliminar de la cuenta' });
      await expect.poll(() => removes.count()).toBe(2);
      for (let i = 0; i < 2; i++) expect(inside(await boxOf(removes.nth(i)), box)).toBe(true);
      expect(inside(await boxOf(table.getByText('$25,00').last()), box)).toBe(true);
      await expect.poll(() => page.evaluate(() => {
        const b = document.querySelector('.cart-table') as HTMLElement;
        return b.scrollWidth - b.clientWidth;
      })).toBe(0);
      await keepScreenshot(page, `cart-${size.width}`);
      // The remove button works where it is.
      await removes.first().click();
      await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    });
  }

  e2e('on a phone a notice leaves the message line, COBRAR and the receipt\'s "Nueva Venta" free', async ({ page }) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await readyCounter(page, { settings: { auto_show_receipt: true } });
    await page.getByRole('article', { name: 'Blusa Seda Roja' }).getByRole('button', { name: 'Agregar al ticket' }).click();
    await page.getByRole('article', { name: 'Jean Clásico Azul' }).getByRole('button', { name: /^Talla 28/ }).click();
    await page.getByRole('button', { name: /^2 artículos · Cobrar/ }).click();
    const ticket = page.getByRole('tabpanel', { name: 'Ticket' });
    await ticket.getByRole('heading', { name: 'Prendas en Cuenta (2)' }).waitFor();

    // COBRAR and the message line above it are in view without scrolling.
    const charge = page.getByRole('button', { name: /^COBRAR VENTA/ });
    const message = page.getByText('Seleccione un método de pago.');
    const viewport = { x: 0, y: 0, width: 390, height: 844 - 64 };
    expect(inside(await boxOf(charge), viewport)).toBe(true);
    expect(inside(await boxOf(message), viewport)).toBe(true);
    await keepScreenshot(page, 'charge-in-reach-390');

    // An unknown scan's notice does not lie over them.
    await scan(page, '0000000000017');
    const toast = await notice(page, 'Código no registrado: 0000000000017');
    expect(overlaps(toast, await boxOf(charge))).toBe(false);
    expect(overlaps(toast, await boxOf(message))).toBe(false);
    await keepScreenshot(page, 'notice-over-ticket-390');

    // Paying, the button is still pinned at the bottom while the payments scroll.
    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    await panel.getByLabel('Monto Efectivo $').fill('50');
    await page.getByRole('button', { name: /^COBRAR VENTA · \$/ }).waitFor();
    expect(inside(await boxOf(charge), viewport)).toBe(true);
    await charge.click();

    const receipt = page.getByRole('dialog', { name: /^Venta CBX-.* Registrada$/ });
    await receipt.waitFor();
    // No printer is set: the thermal print fails with a notice; "Nueva Venta" is clicked at once.
    await receipt.getByRole('button', { name: 'Imprimir Térmico' }).click();
    const errorToast = page.locator('.toast-error').first();
    await errorToast.waitFor();
    const newSale = receipt.getByRole('button', { name: 'Nueva Venta' });
    const button = await boxOf(newSale);
    expect(overlaps(await boxOf(errorToast), button)).toBe(false);
    // What a click at the button's middle reaches is the button, not the notice.
    const reached = await page.evaluate(
      ({ x, y }) => document.elementFromPoint(x, y)?.closest('button')?.textContent?.trim() ?? '',
      { x: button.x + button.width / 2, y: button.y + button.height / 2 },
    );
    expect(reached).toBe('Nueva Venta');
    await keepScreenshot(page, 'receipt-notice-390');
    await newSale.click();
    await receipt.waitFor({ state: 'detached' });
  });

  e2e('at 1200x700 a notice neither covers nor catches a click meant for the control under it', async ({ page }) => {
    await readyCounter(page);
    await addTwoLines(page);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (2)' }).waitFor();
    await scan(page, '0000000000017');
    const toast = await notice(page, 'Código no registrado: 0000000000017');
    for (const control of [
      page.getByRole('button', { name: /^COBRAR VENTA/ }),
      page.getByText('Seleccione un método de pago.'),
    ]) {
      expect(overlaps(toast, await boxOf(control))).toBe(false);
    }
    // Whatever lies under the notice takes the click, not the notice.
    const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('.toast') === null, {
      x: toast.x + toast.width / 3,
      y: toast.y + toast.height / 2,
    });
    expect(under).toBe(true);
    await keepScreenshot(page, 'notice-1200');
  });
});
