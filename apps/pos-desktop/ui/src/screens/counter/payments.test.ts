import { describe, expect, it } from 'vitest';
import type { PaymentLineInput } from '../../lib/types';
import type { Cart } from './cart';
import {
  casheaBase,
  casheaLines,
  clampInitial,
  defaultInitial,
  emptyLine,
  financedAmount,
  installmentAmount,
  installmentsForLevel,
  paidSoFarUsd,
  readInstallments,
  roundCents,
  toggleDirectMethod,
} from './payments';
import { product, variant } from './testProducts';

const rates = (bcv_rate: number, binance_rate_factor = 1) => ({ bcv_rate, binance_rate_factor });
const line = (method: string, currency: string, amount: number): PaymentLineInput => ({
  method,
  currency,
  amount_original: amount,
  reference_code: '',
  note_serial: '',
});

describe('direct payments', () => {
  it('prefills what is missing: bolivars at the rate, dollars as they are, 0 when nothing is missing', () => {
    let lines = toggleDirectMethod([], 'pago_movil', 20, rates(40));
    expect(lines).toEqual([line('pago_movil', 'VES', 800)]);
    lines = toggleDirectMethod(lines, 'efectivo_usd', 20, rates(40));
    expect(lines[1]).toEqual(line('efectivo_usd', 'USD', 0));
  });

  it.each([
    ['efectivo_bs after $20 in cash on a $30 subtotal at 36.55', [line('efectivo_usd', 'USD', 20)], 'efectivo_bs', 30, rates(36.55), 365.5],
    ['efectivo_usd after a binance line of 10 at factor 0.97', [line('binance', 'USD', 10)], 'efectivo_usd', 20, rates(40, 0.97), 10.3],
    ['punto after an overpayment', [line('efectivo_usd', 'USD', 50)], 'punto_venta', 20, rates(40), 0],
  ])('prefills %s', (_name, start, code, target, s, expected) => {
    const lines = toggleDirectMethod(start, code as 'efectivo_bs', target, s);
    expect(lines.at(-1)?.amount_original).toBe(expected);
  });

  it('a click on a method that has a line removes it instead of adding a second', () => {
    const lines = [line('pago_movil', 'VES', 100), line('efectivo_usd', 'USD', 5)];
    expect(toggleDirectMethod(lines, 'pago_movil', 20, rates(40))).toEqual([line('efectivo_usd', 'USD', 5)]);
  });

  it('counts paid dollars by currency and method', () => {
    const paid = paidSoFarUsd([line('efectivo_bs', 'VES', 400), line('binance', 'USD', 10), line('efectivo_usd', 'USD', 1)], rates(40, 0.97));
    expect(paid).toBeCloseTo(10 + 9.7 + 1, 10);
  });

  it.each([
    [1.005, 1], // its exact value lies below the half cent
    [0.125, 0.13], // an exact tie goes up
    [23.333333, 23.33],
    [2.675, 2.67],
  ])('rounds %s to cents as a two-decimal text does: %s', (n, expected) => {
    expect(roundCents(n)).toBe(expected);
  });
});

const cartOf = (...lines: [ReturnType<typeof product>, number][]): Cart =>
  lines.map(([p, qty], i) => ({ product: p, variant: p.variants[0] ?? variant({ id: 900 + i }), qty }));

describe('Cashea', () => {
  const wholesale = (mode: string) =>
    product({ id: 5, price_list1_usd: 10, wholesale_mode: mode, wholesale_min_qty: 3, wholesale_price1_usd: 8, variants: [variant({ id: 51, stock: 50 })] });

  it.each([
    ['pack, 7 units: two packs of 3 and one at list 1', 'pack', 7, 26],
    ['unit, 7 units', 'unit', 7, 56],
    ['below the minimum', 'pack', 2, 20],
    ['another mode falls through to list 1', 'none', 7, 70],
  ])('estimates the base for %s', (_name, mode, qty, base) => {
    expect(casheaBase(cartOf([wholesale(mode), qty]))).toBe(base);
  });

  it('groups lines of one product before applying the minimum, and rounds once at the end', () => {
    const p = wholesale('unit');
    const cart: Cart = [
      { product: p, variant: variant({ id: 51 }), qty: 2 },
      { product: p, variant: variant({ id: 52 }), qty: 1 },
      { product: product({ id: 6, price_list1_usd: 0.333, variants: [variant({ id: 61 })] }), variant: variant({ id: 61 }), qty: 3 },
    ];
    expect(casheaBase(cart)).toBe(25); // 3 × 8 + 0.999 → 24.999 → 25.00
  });

  it('level 3 on a base of $100: initial 30, financed 70, 3 installments of 23.33; level 1 asks 60', () => {
    expect(defaultInitial(100, 3)).toBe(30);
    expect(financedAmount(100, 30)).toBe(70);
    expect(installmentAmount(70, 3)).toBe(23.33);
    expect(defaultInitial(100, 1)).toBe(60);
    expect(defaultInitial(100, 42)).toBe(30); // an unknown level counts as level 3
  });

  it.each([
    ['6 installments, then level 2 (at most 3)', 2, 6, 3],
    ['3 installments, then level 1', 1, 3, 3],
    ['9 installments, then level 5', 5, 9, 9],
  ])('after choosing a level: %s', (_name, level, current, expected) => {
    expect(installmentsForLevel(level, current)).toBe(expected);
  });

  it.each([
    ['', 1],
    ['abc', 1],
    ['0', 1],
    ['50', 36],
    ['6', 6],
  ])('reads the typed installment count "%s" as %s', (text, n) => {
    expect(readInstallments(text)).toBe(n);
  });

  it.each([
    [150, 100],
    [-5, 0],
    [Number.NaN, 0],
    [42.5, 42.5],
  ])('keeps a typed initial of %s within the base: %s', (typed, expected) => {
    expect(clampInitial(typed, 100)).toBe(expected);
  });

  it('builds the initial line (bolivars at the rate) and the financed line with the order number', () => {
    const base = { initial: 30, financed: 70, initialReference: '1234', orderNumber: ' CSH-1 ', bcvRate: 40 };
    expect(casheaLines(false, { ...base, initialMethod: 'efectivo_bs' })).toEqual([
      { ...line('efectivo_bs', 'VES', 1200), reference_code: '1234' },
      { ...line('cashea_financiado', 'USD', 70), reference_code: ' CSH-1 ' },
    ]);
    expect(casheaLines(false, { ...base, initial: 0, initialMethod: 'pago_movil' })).toEqual([
      { ...line('cashea_financiado', 'USD', 70), reference_code: ' CSH-1 ' },
    ]);
    expect(casheaLines(true, { ...base, initialMethod: 'pago_movil' })).toEqual([]);
    expect(emptyLine('binance', 5)).toEqual(line('binance', 'USD', 5));
  });
});
