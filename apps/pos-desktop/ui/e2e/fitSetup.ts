// What the tests that measure the screens at a till's width and on a phone
// stand on: a store with something in every list, made through the core's
// own commands (dual prices and Cashea on, a seller on commission, sales of
// both tariffs, one voided and one with Cashea, a closed shift with notes and
// layaway money, an open one, an expense, a branch, a merchandise entry and
// a layaway), and the time such a test may take. Walking a screen through four window sizes
// takes longer than a test that acts once, and several times longer on a
// machine whose processors are all busy.

import type { Page } from 'playwright-core';
import { patchSettings } from './counterSetup';
import { makeSale, readyStore, variantId } from './cashSetup';
import { createLayaway, invoke } from './steps';

/** The time limit of a test (or of making the store) that measures screens at every size. */
export const FIT_TEST_MS = 300_000;

export const SELLER = 'María Fernanda Gómez';
export const LONG_CUSTOMER = 'Inversiones Textiles del Centro, C.A.';

export async function readyBusyStore(page: Page): Promise<void> {
  await readyStore(page);
  await patchSettings(page, { enable_dual_price: true, enable_cashea: true });
  const sellerId = (await invoke(page, 'save_user', {
    input: { id: null, full_name: SELLER, role: 'seller', pin: null, commission_pct: 5, active: true },
  })) as number;

  await invoke(page, 'open_register', { openingUsd: 20, openingBs: 500 });
  const cash = [{ method: 'efectivo_usd', currency: 'USD' as const, amount: 100 }];
  const voided = await makeSale(page, ['JEAN-30'], cash);
  await invoke(page, 'void_sale', { saleId: voided.id, reason: 'Prueba de anulación' });
  await makeSale(page, ['CART-U'], [{ method: 'cashea_financiado', currency: 'USD', amount: 40 }], 'CSH-2001');
  // Layaway money of the shift, so the audit shows its own lines under two channels.
  const deposit = await createLayaway(page, {
    customer: 'Carmen Elena Gutiérrez',
    variantId: await variantId(page, 'JEAN-28'),
    deposit: { method: 'pago_movil', currency: 'VES', amount: 400 },
    reference: '0412-778899',
  });
  await invoke(page, 'add_layaway_payment', {
    req: { layaway_id: deposit, method: 'efectivo_usd', currency: 'USD', amount_original: 5, reference_code: '' },
  });
  await invoke(page, 'submit_blind_close', {
    input: {
      declared_cash_usd: 95,
      declared_cash_bs: 500,
      declared_pago_movil_bs: 0,
      declared_punto_bs: 0,
      declared_binance_usd: 0,
      declared_cashea_usd: 0,
      close_notes: 'Faltan cinco dólares del fondo; se revisa mañana con la encargada',
    },
  });

  await invoke(page, 'open_register', { openingUsd: 20, openingBs: 500 });
  const items = [{ variant_id: await variantId(page, 'JEAN-28'), qty: 1 }, { variant_id: await variantId(page, 'BLUSA-S'), qty: 1 }];
  await invoke(page, 'create_sale', {
    req: {
      items,
      payments: [{ method: 'efectivo_usd', currency: 'USD', amount_original: 100, reference_code: '', note_serial: '' }],
      requested_change_usd: 0,
      change_method_bs: 'efectivo_bs',
      seller_id: sellerId,
      customer_name: LONG_CUSTOMER,
      customer_doc: 'J-40123456-7',
      cashea_order_ref: null,
    },
  });
  await makeSale(page, ['BLUSA-S'], [{ method: 'efectivo_bs', currency: 'VES', amount: 720 }]);

  await invoke(page, 'create_expense', {
    input: {
      category: 'Flete / Delivery',
      description: 'Flete de mercancía desde Valencia',
      currency: 'USD',
      amount: 12.5,
      payment_method: 'efectivo_usd',
      deduct_from_register: true,
      expense_date: null,
      notes: 'Factura #0482',
    },
  });
  await invoke(page, 'create_branch', { input: { name: 'Sucursal Centro Comercial', city: 'Valencia', address: 'Av. Bolívar Norte' } });
  await invoke(page, 'record_merchandise_entry', {
    req: {
      supplier_note: 'Factura #0482 - Distribuidora Centro',
      items: [
        { variant_id: await variantId(page, 'JEAN-28'), qty_added: 6, new_cost_usd: null },
        { variant_id: await variantId(page, 'BLUSA-S'), qty_added: 3, new_cost_usd: 9.5 },
      ],
    },
  });
  await createLayaway(page, {
    customer: 'Ana Lucía Rodríguez',
    phone: '0414-5551234',
    variantId: await variantId(page, 'JEAN-30'),
    deposit: { method: 'efectivo_usd', currency: 'USD', amount: 10 },
  });
  await page.reload();
}
