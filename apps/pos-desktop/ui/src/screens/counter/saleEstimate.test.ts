import { describe, expect, it } from 'vitest';
import type { PaymentLineInput } from '../../lib/types';
import type { Cart } from './cart';
import { estimateSaleTotals, round2, type PricingSettings } from './saleEstimate';
import { product, variant } from './testProducts';

// The same cases the core's pricing is held to: the page's estimate must
// give the core's figures to the cent, or the core's refusal word for word.

interface Priced {
  productId: number;
  qty: number;
  price1: number;
  price2?: number;
  mode?: string;
  min?: number;
  wp1?: number;
  wp2?: number;
}

const cartOf = (lines: Priced[]): Cart =>
  lines.map((l, i) => ({
    product: product({
      id: l.productId,
      price_list1_usd: l.price1,
      price_list2_usd: l.price2 ?? null,
      wholesale_mode: l.mode ?? 'none',
      wholesale_min_qty: l.min ?? null,
      wholesale_price1_usd: l.wp1 ?? null,
      wholesale_price2_usd: l.wp2 ?? null,
      variants: [],
    }),
    variant: variant({ id: 100 + i, stock: 1000 }),
    qty: l.qty,
  }));

const pay = (method: string, amount: number): PaymentLineInput => ({
  method,
  currency: ['efectivo_usd', 'binance', 'cashea_financiado'].includes(method) ? 'USD' : 'VES',
  amount_original: amount,
  reference_code: '',
  note_serial: '',
});

const S: PricingSettings = {
  bcv_rate: 36.5,
  binance_rate_factor: 1,
  enable_dual_price: true,
  dual_price_rule: 'all_foreign',
  enable_igtf: false,
  igtf_percent: 3,
};

interface Expect {
  tariff: string;
  effective: number;
  discount: number;
  igtf: number;
  total: number;
  totalBs: number;
  paid: number;
  overpaid: number;
  changeUsd: number;
  changeBs: number;
  wholesale: boolean;
  savings: number;
}
const ex = (tariff: string, ...n: [number, number, number, number, number, number, number, number, number]) =>
  (wholesale: boolean, savings: number): Expect => {
    const [effective, discount, igtf, total, totalBs, paid, overpaid, changeUsd, changeBs] = n;
    return { tariff, effective, discount, igtf, total, totalBs, paid, overpaid, changeUsd, changeBs, wholesale, savings };
  };

interface Case {
  name: string;
  lines: Priced[];
  payments: PaymentLineInput[];
  change?: number;
  settings?: Partial<PricingSettings>;
  expect?: Expect;
  error?: string;
}

const one = (qty: number, price1: number, more: Partial<Priced> = {}): Priced[] => [{ productId: 1, qty, price1, ...more }];

const cases: Case[] = [
  { name: 'list 1 when paid in bolivars', lines: one(2, 10, { price2: 8 }), payments: [pay('efectivo_bs', 730)], expect: ex('list1_bcv', 20, 0, 0, 20, 730, 20, 0, 0, 0)(false, 0) },
  { name: 'list 2 when every line is foreign', lines: one(2, 10, { price2: 8 }), payments: [pay('efectivo_usd', 20)], change: 4, expect: ex('list2_foreign', 16, 4, 0, 16, 584, 20, 4, 4, 0)(false, 0) },
  { name: 'list 2 off when the rule is not all_foreign', lines: one(2, 10, { price2: 8 }), payments: [pay('efectivo_usd', 20)], settings: { dual_price_rule: 'none' }, expect: ex('list1_bcv', 20, 0, 0, 20, 730, 20, 0, 0, 0)(false, 0) },
  { name: 'list 2 off with dual price switched off', lines: one(2, 10, { price2: 8 }), payments: [pay('efectivo_usd', 20)], settings: { enable_dual_price: false }, expect: ex('list1_bcv', 20, 0, 0, 20, 730, 20, 0, 0, 0)(false, 0) },
  { name: 'a list-2 price above list 1 is capped', lines: one(1, 10, { price2: 12 }), payments: [pay('efectivo_usd', 10)], expect: ex('list1_bcv', 10, 0, 0, 10, 365, 10, 0, 0, 0)(false, 0) },
  { name: 'a zero foreign line beside a positive one keeps list 1', lines: one(2, 10, { price2: 8 }), payments: [pay('efectivo_usd', 20), pay('efectivo_usd', 0)], expect: ex('list1_bcv', 20, 0, 0, 20, 730, 20, 0, 0, 0)(false, 0) },
  { name: 'pack wholesale: 7 pieces, packs of 3 at 27', lines: one(7, 10, { mode: 'pack', min: 3, wp1: 27 }), payments: [pay('efectivo_bs', 2336)], expect: ex('list1_bcv', 64, 0, 0, 64, 2336, 64, 0, 0, 0)(true, 6) },
  { name: 'unit wholesale below the minimum stays retail', lines: one(2, 10, { mode: 'unit', min: 3, wp1: 9 }), payments: [pay('efectivo_bs', 730)], expect: ex('list1_bcv', 20, 0, 0, 20, 730, 20, 0, 0, 0)(false, 0) },
  { name: 'unit wholesale at the minimum', lines: one(3, 10, { mode: 'unit', min: 3, wp1: 9 }), payments: [pay('efectivo_bs', 985.5)], expect: ex('list1_bcv', 27, 0, 0, 27, 985.5, 27, 0, 0, 0)(true, 3) },
  { name: 'a minimum of 1 never gives wholesale', lines: one(3, 10, { mode: 'unit', min: 1, wp1: 5 }), payments: [pay('efectivo_bs', 1095)], expect: ex('list1_bcv', 30, 0, 0, 30, 1095, 30, 0, 0, 0)(false, 0) },
  { name: 'list 2 with its own wholesale price', lines: one(3, 10, { price2: 9, mode: 'unit', min: 3, wp1: 8, wp2: 7 }), payments: [pay('efectivo_usd', 21)], expect: ex('list2_foreign', 21, 3, 0, 21, 766.5, 21, 0, 0, 0)(true, 6) },
  { name: 'wholesale counted over two sizes of one product', lines: [{ productId: 1, qty: 2, price1: 10, mode: 'unit', min: 3, wp1: 9 }, { productId: 1, qty: 1, price1: 10, mode: 'unit', min: 3, wp1: 9 }], payments: [pay('efectivo_bs', 985.5)], expect: ex('list1_bcv', 27, 0, 0, 27, 985.5, 27, 0, 0, 0)(true, 3) },
  { name: 'binance at factor 0.98', lines: one(1, 98), payments: [pay('binance', 100)], settings: { binance_rate_factor: 0.98 }, expect: ex('list1_bcv', 98, 0, 0, 98, 3577, 98, 0, 0, 0)(false, 0) },
  { name: 'bolivars converted at the rate and rounded', lines: one(1, 2.74), payments: [pay('efectivo_bs', 100)], expect: ex('list1_bcv', 2.74, 0, 0, 2.74, 100.01, 2.74, 0, 0, 0)(false, 0) },
  { name: 'IGTF on the foreign part only', lines: one(1, 100), payments: [pay('efectivo_usd', 40), pay('pago_movil', 2233.8)], settings: { enable_igtf: true }, expect: ex('list1_bcv', 100, 0, 1.2, 101.2, 3693.8, 101.2, 0, 0, 0)(false, 0) },
  { name: 'a shortfall of exactly 0.02 is tolerated', lines: one(1, 10), payments: [pay('efectivo_bs', 364.27)], expect: ex('list1_bcv', 10, 0, 0, 10, 365, 9.98, 0, 0, 0)(false, 0) },
  { name: 'a shortfall of 0.03 is refused', lines: one(1, 10), payments: [pay('efectivo_usd', 9.97)], settings: { bcv_rate: 40 }, error: 'Monto insuficiente: faltan $0.03 USD (Bs. 1.20) para completar la venta.' },
  { name: 'change in dollars as asked, the rest in bolivars', lines: one(1, 10), payments: [pay('efectivo_bs', 365), pay('cashea_financiado', 5)], change: 2, expect: ex('list1_bcv', 10, 0, 0, 10, 365, 15, 5, 2, 109.5)(false, 0) },
  { name: 'more change asked than overpaid gives it all in dollars', lines: one(1, 10), payments: [pay('efectivo_bs', 365), pay('cashea_financiado', 5)], change: 10, expect: ex('list1_bcv', 10, 0, 0, 10, 365, 15, 5, 5, 0)(false, 0) },
  { name: 'a negative change request gives everything in bolivars', lines: one(1, 10), payments: [pay('efectivo_bs', 365), pay('cashea_financiado', 5)], change: -1, expect: ex('list1_bcv', 10, 0, 0, 10, 365, 15, 5, 0, 182.5)(false, 0) },
  { name: 'an unknown method with amount 0 is ignored', lines: one(1, 10), payments: [pay('zelle', 0), pay('efectivo_bs', 365)], expect: ex('list1_bcv', 10, 0, 0, 10, 365, 10, 0, 0, 0)(false, 0) },
  { name: 'an unknown method with an amount is refused', lines: one(1, 10), payments: [pay('zelle', 10)], error: 'Método de pago desconocido: zelle' },
  { name: 'rate zero', lines: one(1, 10), payments: [], settings: { bcv_rate: 0 }, error: 'La tasa BCV debe ser mayor a cero.' },
  { name: 'an amount above the bound', lines: one(1, 10), payments: [pay('efectivo_usd', 2e12)], error: 'El monto del pago efectivo_usd supera el máximo permitido.' },
];

describe('estimateSaleTotals', () => {
  it.each(cases)('$name', ({ lines, payments, change = 0, settings, expect: e, error }) => {
    const got = estimateSaleTotals(cartOf(lines), payments, change, { ...S, ...settings });
    if (!e) {
      expect(got).toEqual({ totals: null, error });
      return;
    }
    expect(got?.error).toBeNull();
    expect(got?.totals).toMatchObject({
      tariff_applied: e.tariff,
      subtotal_effective_usd: e.effective,
      discount_usd: e.discount,
      igtf_usd: e.igtf,
      total_usd: e.total,
      total_bs: e.totalBs,
      paid_usd_eq: e.paid,
      overpaid_usd: e.overpaid,
      change_given_usd: e.changeUsd,
      change_given_bs: e.changeBs,
      wholesale_applied: e.wholesale,
      wholesale_savings_usd: e.savings,
    });
  });

  it('spreads a product\'s total over its lines, the last one taking the remainder', () => {
    const got = estimateSaleTotals(cartOf([{ productId: 1, qty: 1, price1: 10, mode: 'pack', min: 3, wp1: 25 }, { productId: 1, qty: 2, price1: 10, mode: 'pack', min: 3, wp1: 25 }]), [pay('efectivo_bs', 1000)], 0, S);
    expect(got?.totals?.line_breakdown).toEqual([
      { variant_id: 100, unit_price_usd: 8.33, line_total_usd: 8.33 },
      { variant_id: 101, unit_price_usd: 8.34, line_total_usd: 16.67 },
    ]);
  });

  it('says nothing for an empty cart or a line whose product has no id', () => {
    expect(estimateSaleTotals([], [pay('efectivo_usd', 1)], 0, S)).toBeNull();
    const noId = cartOf(one(1, 10)).map((l) => ({ ...l, product: { ...l.product, id: null } }));
    expect(estimateSaleTotals(noId, [pay('efectivo_usd', 10)], 0, S)).toBeNull();
  });

  it.each([
    // 1.005 × 100 is a hair below 100.5 in binary, for the core as well.
    [1.005, 1],
    [-0.125, -0.13],
    [2.675, 2.68],
    [0.125, 0.13],
    [-0.004, -0],
  ])('round2(%s) is %s, halves away from zero like the core', (x, want) => {
    expect(Object.is(round2(x), want) || round2(x) === want).toBe(true);
  });
});
