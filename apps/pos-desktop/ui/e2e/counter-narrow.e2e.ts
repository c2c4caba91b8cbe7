// The counter on a phone (390×844) and on the desktop (1200×700): the two
// tabs, the floating bar, a sale through the ticket tab and the receipt,
// with screenshots kept in test-output/ and no part of the page wider than
// the window.
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { keepScreenshot, readyCounter } from './counterSetup';

/** Elements of the counter or its dialog that stick out of the window. */
async function overflowing(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) out.push(`página: ${document.documentElement.scrollWidth}px > ${width}px`);
    // Inside a box that scrolls or clips sideways (the category chips) a row may run on.
    const clipped = (el: HTMLElement) => {
      for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
        if (getComputedStyle(p).overflowX !== 'visible') return true;
      }
      return false;
    };
    for (const el of document.querySelectorAll<HTMLElement>('.pos-screen *, .dialog *')) {
      if (clipped(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.right > width + 0.5 || r.left < -0.5) out.push(`${el.tagName.toLowerCase()}.${el.className}: ${r.left}..${r.right}`);
    }
    return out;
  });
}

describe('counter layout', () => {
  e2e('on a phone: tabs, floating bar, a sale from the ticket tab and the receipt, nothing wider than the screen', async ({ page }) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await readyCounter(page, { settings: { auto_show_receipt: true } });
    const tabs = page.getByRole('tablist', { name: 'Vista del mostrador' });
    await tabs.getByRole('tab', { name: 'Catálogo (3)' }).waitFor();
    await expect.poll(() => tabs.getByRole('tab', { name: 'Ticket (0)' }).getAttribute('aria-selected')).toBe('false');
    await keepScreenshot(page, 'products-390');
    await expect.poll(() => overflowing(page)).toEqual([]);

    await page.getByRole('article', { name: 'Blusa Seda Roja' }).getByRole('button', { name: 'Agregar al ticket' }).click();
    await page.getByRole('article', { name: 'Jean Clásico Azul' }).getByRole('button', { name: /^Talla 28/ }).click();
    const bar = page.getByRole('button', { name: /^2 artículos · Cobrar \$43,00/ });
    await bar.waitFor();
    await keepScreenshot(page, 'floating-bar-390');
    await bar.click();

    const ticket = page.getByRole('tabpanel', { name: 'Ticket' });
    await ticket.getByRole('heading', { name: 'Prendas en Cuenta (2)' }).waitFor();
    await expect.poll(() => ticket.getByRole('list', { name: 'Prendas en cuenta' }).getByRole('listitem').count()).toBe(2);
    await keepScreenshot(page, 'ticket-390');
    await expect.poll(() => overflowing(page)).toEqual([]);

    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    await panel.getByLabel('Monto Efectivo $').fill('50');
    await panel.getByRole('region', { name: 'Vuelto' }).getByText('Vuelto Mixto:').waitFor();
    await tabs.getByRole('tab', { name: /^Ticket \(2\) · \$/ }).waitFor();
    await panel.getByRole('region', { name: 'Vuelto' }).scrollIntoViewIfNeeded();
    await keepScreenshot(page, 'payment-390');
    await expect.poll(() => overflowing(page)).toEqual([]);

    await panel.getByRole('button', { name: /^COBRAR VENTA · \$/ }).click();
    const receipt = page.getByRole('dialog', { name: /^Venta CBX-.* Registrada$/ });
    await receipt.waitFor();
    await keepScreenshot(page, 'receipt-390');
    await expect.poll(() => overflowing(page)).toEqual([]);
    await receipt.getByRole('button', { name: 'Nueva Venta' }).click();
    await tabs.getByRole('tab', { name: 'Catálogo (3)', selected: true }).waitFor();
    // A receipt shown by itself leaves no last sale behind, so no button to reopen it.
    await expect.poll(() => page.getByRole('button', { name: 'Recibo' }).count()).toBe(0);
  });

  e2e('on the desktop nothing is wider than the window, with the catalogue, the cart and the payments', async ({ page }) => {
    await readyCounter(page, { settings: { enable_cashea: true } });
    await keepScreenshot(page, 'catalogue-1200');
    await expect.poll(() => overflowing(page)).toEqual([]);
    await page.getByRole('article', { name: 'Jean Clásico Azul' }).getByRole('button', { name: /^Talla 30/ }).click();
    await page.getByRole('region', { name: 'Cobro' }).getByRole('button', { name: 'Pago Móvil', exact: true }).click();
    await page.getByRole('button', { name: /^COBRAR VENTA · \$/ }).waitFor();
    await expect.poll(() => overflowing(page)).toEqual([]);
    await page.getByRole('region', { name: 'Cobro' }).getByRole('button', { name: 'Cashea', exact: true }).click();
    await page.getByText('Nro. de Solicitud / Orden Cashea *:').waitFor();
    await expect.poll(() => overflowing(page)).toEqual([]);
  });
});
