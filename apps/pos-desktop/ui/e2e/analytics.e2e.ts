// The sales analytics screen against the real program: the owner's month,
// calendar and range over sales made through the core, the Monday-first
// calendar of two known months, and the analytics PDF; a cashier has no way
// to the view and the page asks nothing of it for them.
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { PHONE, WIDE, coreToday, goTo, keepShots, makeCashier, makeSale, readyStore, switchUser } from './cashSetup';
import { watchCommands } from './counterSetup';
import { OUTPUT_DIR, e2e } from './harness';
import { invoke, sidebarEntries } from './steps';

const MONTHS = ['Enero', 'Febrero', 'Marzo', 'Abril', 'Mayo', 'Junio', 'Julio', 'Agosto', 'Septiembre', 'Octubre', 'Noviembre', 'Diciembre'];

/** The month the calendar shows, read from its title. */
async function shownMonth(page: Page): Promise<{ year: number; month: number }> {
  const title = (await page.getByRole('heading', { name: /^Calendario de Ventas — / }).textContent()) ?? '';
  const [, name, year] = /— (\S+) (\d{4})$/.exec(title.trim()) ?? [];
  return { year: Number(year), month: MONTHS.indexOf(name) + 1 };
}

/** Steps the calendar to a month with its "Anterior" and "Siguiente" buttons. */
async function showMonth(page: Page, year: number, month: number): Promise<void> {
  const now = await shownMonth(page);
  const delta = (year - now.year) * 12 + (month - now.month);
  for (let i = 0; i < Math.abs(delta); i++) {
    await page.getByRole('button', { name: delta > 0 ? 'Siguiente' : 'Anterior', exact: true }).click();
  }
  await page.getByRole('heading', { name: `Calendario de Ventas — ${MONTHS[month - 1]} ${year}` }).waitFor();
  await page.locator(`[data-date="${year}-${String(month).padStart(2, '0')}-01"]`).waitFor();
}

/** The weekday header standing over a day's cell. */
async function weekdayOver(page: Page, date: string): Promise<string> {
  return page.evaluate((d) => {
    const cell = document.querySelector(`[data-date="${d}"]`)!.getBoundingClientRect();
    const heads = Array.from(document.querySelectorAll('.analytics-weekday'));
    const over = heads.find((h) => Math.abs(h.getBoundingClientRect().left - cell.left) < 2);
    return over?.textContent ?? '';
  }, date);
}

describe('sales analytics', () => {
  e2e('the owner sees the month, a Monday-first calendar, the day\'s sales, and exports the PDF', async ({ page }) => {
    await readyStore(page);
    await invoke(page, 'open_register', { openingUsd: 20, openingBs: 0 });
    const first = await makeSale(page, ['JEAN-28'], [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }]);
    const second = await makeSale(page, ['BLUSA-S'], [{ method: 'efectivo_bs', currency: 'VES', amount: 720 }]);
    const today = await coreToday(page);
    await page.reload();
    await goTo(page, 'Ventas');
    await page.getByRole('heading', { name: 'Calendario y Registro de Ventas' }).waitFor();

    await showMonth(page, Number(today.slice(0, 4)), Number(today.slice(5, 7)));
    await page.getByRole('button', { name: `${today}: 2 ventas` }).click();
    await page.getByText('2 ventas · Facturado equiv. $43,00').first().waitFor();
    const day = page.getByRole('button', { name: `${today}: 2 ventas` });
    await expect.poll(() => day.getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => day.textContent()).toContain('$: $25,00');
    await expect.poll(() => day.textContent()).toContain('Bs: $18,00');
    const sales = page.getByRole('table', { name: 'Ventas del rango' });
    await sales.getByText(first.ticket_number).waitFor();
    await sales.getByText(second.ticket_number).waitFor();
    const report = (await invoke(page, 'get_sales_analytics', {
      query: { year: Number(today.slice(0, 4)), month: Number(today.slice(5, 7)), date_from: today, date_to: today, branch_filter: null, terminal_filter: null },
    })) as { range_summary: { sales_count: number; paid_usd: number; paid_bs_usd_eq: number } };
    expect(report.range_summary).toMatchObject({ sales_count: 2, paid_usd: 25, paid_bs_usd_eq: 18 });
    await keepShots(page, 'analytics-owner');

    // March 2026 starts on a Sunday, June 2026 on a Monday.
    await showMonth(page, 2026, 3);
    await expect.poll(() => page.locator('.analytics-blank').count()).toBe(6);
    await expect.poll(() => weekdayOver(page, '2026-03-01')).toBe('Dom');
    await expect.poll(() => weekdayOver(page, '2026-03-02')).toBe('Lun');
    await showMonth(page, 2026, 6);
    await expect.poll(() => page.locator('.analytics-blank').count()).toBe(0);
    await expect.poll(() => weekdayOver(page, '2026-06-01')).toBe('Lun');
    await page.setViewportSize(PHONE);
    await expect.poll(() => weekdayOver(page, '2026-06-07')).toBe('Dom');
    await page.setViewportSize(WIDE);

    await page.getByRole('button', { name: 'Hoy', exact: true }).click();
    await page.getByRole('button', { name: `${today}: 2 ventas` }).waitFor();
    await page.setViewportSize(PHONE);
    await page.getByTestId('sales-calendar').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(OUTPUT_DIR, 'analytics-calendar-390.png') });
    await page.setViewportSize(WIDE);
    const exported = page.waitForResponse(
      (r) => r.url().endsWith('/__invoke') && (r.request().postData() ?? '').includes('"export_sales_analytics_pdf_data"'),
    );
    await page.getByRole('button', { name: 'Descargar Reporte PDF' }).click();
    const envelope = (await (await exported).json()) as { ok: boolean; result: { filename: string; base64_pdf: string } };
    expect(envelope.ok).toBe(true);
    expect(Buffer.from(envelope.result.base64_pdf, 'base64').subarray(0, 5).toString()).toBe('%PDF-');
    await page.getByRole('status').filter({ hasText: envelope.result.filename }).first().waitFor();
    await page.getByRole('button', { name: 'Descargar Reporte PDF' }).waitFor();
  });

  e2e('a cashier has no way to the sales view and the page asks nothing of it', async ({ page }) => {
    await readyStore(page);
    await makeCashier(page, 'Ana Cajera', '1357');
    await page.reload();
    await goTo(page, 'Ventas');
    await page.getByRole('heading', { name: 'Calendario y Registro de Ventas' }).waitFor();

    const sent = watchCommands(page);
    await switchUser(page, 'Ana Cajera', '1357');
    await expect.poll(() => sidebarEntries(page)).toEqual(['POS', 'Cashea', 'Caja', 'Gastos']);
    await expect.poll(() => page.getByRole('heading', { name: 'Calendario y Registro de Ventas' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }).click();
    const menu = page.getByRole('dialog', { name: 'Menú de opciones' });
    await menu.getByRole('button', { name: 'Mi Caja y Cierre' }).waitFor();
    await expect.poll(() => menu.getByRole('button', { name: 'Calendario y Ventas (Mes / Año)' }).count()).toBe(0);
    await menu.getByRole('button', { name: 'Cerrar' }).click();
    await page.setViewportSize(PHONE);
    const bottom = page.getByRole('navigation', { name: 'Navegación inferior' });
    await bottom.getByRole('button', { name: 'Vender', exact: true }).waitFor();
    expect((await bottom.getByRole('button').allTextContents()).map((t) => t.trim())).toEqual(['Vender', 'Cashea', 'Gastos', 'Caja']);
    expect(sent).not.toContain('get_sales_analytics');
    expect(sent).not.toContain('export_sales_analytics_pdf_data');
  });
});
