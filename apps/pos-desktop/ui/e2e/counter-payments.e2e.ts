// Charging at the counter against the real program: mixed payments with
// change, the stored sale and its stock, the receipt and its PDF, the
// repeated pago movil reference, the double click and a Cashea sale.
import { existsSync } from 'node:fs';
import { describe, expect } from 'vitest';
import { formatBs, formatUsd } from '../src/lib/format';
import { e2e } from './harness';
import { JEAN_BARCODE, keepScreenshot, readyCounter, scan, watchCommands } from './counterSetup';
import { expectToast, invoke, variantId } from './steps';

interface Sale {
  id: number;
  ticket_number: string;
  total_usd: number;
  change_given_usd: number;
  change_given_bs: number;
  status: string;
}

const recentSales = async (page: Parameters<typeof invoke>[0]) =>
  (await invoke(page, 'list_recent_sales', { limit: 20 })) as Sale[];

describe('charging at the counter', () => {
  e2e('dollars and pago movil with change: the sale is stored, the stock drops, the receipt and its PDF come from the core, the same reference is refused', async ({ page }) => {
    await readyCounter(page, { settings: { auto_show_receipt: true } });
    const blusa = page.getByRole('article', { name: 'Blusa Seda Roja' });
    await blusa.getByText('4 disp.').waitFor();
    await blusa.getByRole('button', { name: 'Agregar al ticket' }).click();
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();

    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    const usd = panel.getByLabel('Monto Efectivo $');
    await expect.poll(() => usd.inputValue()).toBe('15,00'); // cash dollars alone bring the list-2 price
    await usd.fill('10');
    await panel.getByRole('button', { name: 'Pago Móvil', exact: true }).click();
    const bs = panel.getByLabel('Monto Pago Móvil');
    await expect.poll(() => bs.inputValue()).toBe('320,00');
    await bs.fill('400,50');
    await panel.getByLabel('Ref. Pago Móvil (4-6 dígitos)').fill('123456');

    // What the core says of these payments, shown as it says it.
    const payments = [
      { method: 'efectivo_usd', currency: 'USD', amount_original: 10, reference_code: '', note_serial: '' },
      { method: 'pago_movil', currency: 'VES', amount_original: 400.5, reference_code: '123456', note_serial: '' },
    ];
    const items = [{ variant_id: await variantId(page, 'BLUSA-S'), qty: 1 }];
    const priced = (await invoke(page, 'preview_sale_totals', { items, payments, requestedChangeUsd: 0 })) as {
      total_usd: number;
      overpaid_usd: number;
    };
    const change = panel.getByRole('region', { name: 'Vuelto' });
    await change.getByText('Vuelto Mixto:').waitFor();
    expect(priced.overpaid_usd).toBeGreaterThan(2);
    await expect.poll(() => change.getByTestId('change-total').textContent()).toBe(
      `${formatUsd(priced.overpaid_usd)} (${formatBs(priced.overpaid_usd * 40)})`,
    );

    await change.getByLabel('Dar en Billetes ($):').fill('1');
    const withNotes = (await invoke(page, 'preview_sale_totals', { items, payments, requestedChangeUsd: 1 })) as {
      change_given_bs: number;
    };
    await change.getByText(`Resto Bs. (${formatBs(withNotes.change_given_bs)}):`).waitFor();
    await change.scrollIntoViewIfNeeded();
    await keepScreenshot(page, 'payment-1200');

    await panel.getByRole('button', { name: /^COBRAR VENTA · \$/ }).click();
    const receipt = page.getByRole('dialog', { name: /^Venta CBX-.* Registrada$/ });
    await receipt.waitFor();
    const [sale] = await recentSales(page);
    expect(sale.status).toBe('completed');
    expect(sale.total_usd).toBeCloseTo(priced.total_usd, 2);
    expect(sale.change_given_usd).toBeCloseTo(1, 2);
    expect(sale.change_given_bs).toBeCloseTo(withNotes.change_given_bs, 2);
    await expect.poll(() => receipt.getByRole('heading').textContent()).toBe(`Venta ${sale.ticket_number} Registrada`);
    const ticket = (await invoke(page, 'format_ticket_preview', { saleId: sale.id })) as string;
    await expect.poll(() => receipt.getByLabel('Ticket').textContent()).toBe(ticket);
    await expect.poll(() => receipt.getByRole('button', { name: 'Bluetooth' }).count()).toBe(0);
    await keepScreenshot(page, 'receipt-1200');

    await receipt.getByRole('button', { name: 'Descargar PDF' }).click();
    const note = receipt.getByRole('note');
    await note.getByText(/^PDF guardado en Descargas y abierto: /).waitFor();
    const saved = (await note.textContent())!.replace('PDF guardado en Descargas y abierto: ', '');
    expect(saved.endsWith('.pdf')).toBe(true);
    expect(existsSync(saved)).toBe(true);

    await receipt.getByRole('button', { name: 'Nueva Venta' }).click();
    await receipt.waitFor({ state: 'detached' });
    await blusa.getByText('3 disp.').waitFor();
    // The cart and the payments start again; the customer stays as typed.
    await page.getByRole('heading', { name: /^Catálogo Rápido/ }).waitFor();
    await expect.poll(() => panel.getByRole('button', { name: 'Efectivo $', exact: true }).isDisabled()).toBe(true);

    // A second sale paid with the same pago movil reference on the same day.
    await scan(page, JEAN_BARCODE);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    await panel.getByRole('button', { name: 'Pago Móvil', exact: true }).click();
    await panel.getByLabel('Ref. Pago Móvil (4-6 dígitos)').fill('123456');
    await panel.getByRole('button', { name: /^COBRAR VENTA · \$/ }).click();
    await panel
      .getByRole('alert')
      .getByText("Alerta antifraude: la referencia de Pago Móvil '123456' ya fue registrada en otra venta hoy.")
      .waitFor();
    await expect.poll(() => recentSales(page)).toHaveLength(1);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
  });

  e2e('a double click on the charge button stores one sale', async ({ page }) => {
    await readyCounter(page);
    await scan(page, JEAN_BARCODE);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    const chargeButton = panel.getByRole('button', { name: /^COBRAR VENTA · \$/ });
    await chargeButton.dblclick();
    await expectToast(page, 'Venta CBX-');
    await page.getByRole('button', { name: /^Ticket CBX-/ }).waitFor();
    await expect.poll(() => recentSales(page)).toHaveLength(1);

    // Two clicks in the same instant, before the page can redraw. A person
    // presses once the core has priced the payment: the dollars filled in,
    // the button showing the core's total and enabled. Only then are both
    // clicks sent to the button itself, in one task of the page (a pointer
    // click gives the page time to redraw in between).
    await scan(page, JEAN_BARCODE);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    await expect.poll(() => panel.getByLabel('Monto Efectivo $').inputValue()).toBe('25,00');
    await expect.poll(() => chargeButton.textContent()).toBe('COBRAR VENTA · $25,00');
    await expect.poll(() => chargeButton.isEnabled()).toBe(true);
    await chargeButton.evaluate((button: HTMLButtonElement) => {
      if (button.disabled) throw new Error('COBRAR VENTA se desactivó antes del doble clic');
      button.click();
      button.click();
    });
    await page.getByRole('heading', { name: /^Catálogo Rápido/ }).waitFor();
    await page.getByRole('article', { name: 'Jean Clásico Azul' }).getByText('6 disp.').waitFor();
    await expect.poll(() => recentSales(page)).toHaveLength(2);
  });

  e2e('a Cashea sale keeps level, installments and order number; a blank order number is refused before any command', async ({ page }) => {
    await readyCounter(page, { settings: { enable_cashea: true, auto_show_receipt: false } });
    const sent = watchCommands(page);
    const jean = page.getByRole('article', { name: 'Jean Clásico Azul' });
    await jean.getByRole('button', { name: /^Talla 28/ }).click();
    await page.getByRole('button', { name: 'Ver Catálogo' }).click();
    await jean.getByRole('button', { name: /^Talla 30/ }).click();
    await page.getByRole('button', { name: 'Ver Ticket (2)' }).click();

    const panel = page.getByRole('region', { name: 'Cobro' });
    await panel.getByRole('button', { name: 'Cashea', exact: true }).click();
    await panel.getByRole('button', { name: /^Nivel 4/ }).click();
    await panel.getByText('Tronco · Inicial desde 40% (25% tiendas sel.) · Hasta 6 cuotas').waitFor();
    await expect.poll(() => panel.getByLabel('Inicial a cobrar hoy en tienda:').inputValue()).toBe('12,50');
    await panel.getByRole('button', { name: '6', exact: true }).click();
    await panel
      .getByText('El cliente paga 6 cuotas de $6,25 en su App Cashea. Cashea liquidará $37,50 a su cuenta.')
      .waitFor();
    await panel.getByRole('group', { name: 'Método de la inicial' }).getByRole('button', { name: 'Efec. Bs.' }).click();
    await panel.getByLabel('Nro. de Solicitud / Orden Cashea *:').fill('   ');
    const chargeButton = panel.getByRole('button', { name: /^COBRAR VENTA · \$/ });
    await chargeButton.waitFor();
    await keepScreenshot(page, 'cashea-1200');

    const before = sent.length;
    await chargeButton.click();
    await panel
      .getByText('Para registrar compras con Cashea es obligatorio colocar el Número de Orden Cashea.')
      .waitFor();
    expect(sent.slice(before)).not.toContain('create_sale');

    await panel.getByLabel('Nro. de Solicitud / Orden Cashea *:').fill('CSH-98421');
    await panel.getByRole('button', { name: /^COBRAR VENTA · \$/ }).click();
    await expectToast(page, 'Venta CBX-');
    const [sale] = await recentSales(page);
    expect(sale.total_usd).toBeCloseTo(50, 2);
    const receivables = (await invoke(page, 'list_cashea_receivables')) as { order_ref: string; financed_usd: number; sale_id: number }[];
    expect(receivables).toHaveLength(1);
    expect(receivables[0]).toMatchObject({ order_ref: 'CSH-98421', sale_id: sale.id });
    expect(receivables[0].financed_usd).toBeCloseTo(37.5, 2);
    expect(sent.filter((c) => c === 'create_sale')).toHaveLength(1);
    // After the sale the counter is back in direct mode with an empty order number.
    await panel.getByRole('button', { name: 'Contado', pressed: true }).waitFor();
  });
});
