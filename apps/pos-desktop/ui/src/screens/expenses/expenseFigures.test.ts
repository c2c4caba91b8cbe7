import { describe, expect, it } from 'vitest';
import { EXPENSE_CATEGORIES, methodForCurrency, methodLabel, isCashMethod, type ExpenseMethodCode } from './expenseCatalog';
import { amountOf, barShares, equivalents, isWholeCents, marginPercent, presetRange, previewRate } from './expenseFigures';

describe('the form figures', () => {
  it.each([
    [40, 40],
    [0, 1], // no rate stored: 1
    [null, 1],
    [0.001, 0.01],
    [-3, 0.01],
  ])('previewRate(%s) = %s', (rate, expected) => {
    expect(previewRate(rate)).toBe(expected);
  });

  it.each([
    [10, 'USD', 40, { usd: 10, bs: 400 }],
    [400, 'VES', 40, { usd: 10, bs: 400 }],
    [0, 'USD', 40, { usd: 0, bs: 0 }],
  ] as const)('%s %s at %s', (amount, currency, rate, expected) => {
    expect(equivalents(amount, currency, rate)).toEqual(expected);
  });

  it.each([
    ['12,5', 12.5],
    ['1.234,56', 1234.56],
    ['12.5', 12.5],
    ['', 0],
    ['abc', 0],
  ])('amountOf(%j) = %s', (text, expected) => {
    expect(amountOf(text)).toBe(expected);
  });

  it.each([
    [12.5, true],
    [0.01, true],
    [1234.56, true],
    [0.1 + 0.2, true], // float noise is still whole cents
    [1.234, false],
    [Number.NaN, false],
  ])('isWholeCents(%s) = %s', (n, expected) => {
    expect(isWholeCents(n)).toBe(expected);
  });
});

describe('the catalogue', () => {
  it('starts with the default category', () => {
    expect(EXPENSE_CATEGORIES[0]).toBe('Proveedores / Mercancía');
    expect(EXPENSE_CATEGORIES).toHaveLength(10);
  });

  it.each([
    ['efectivo_usd', 'Efectivo USD', true],
    ['efectivo_bs', 'Efectivo Bs', true],
    ['pago_movil', 'Pago Móvil', false],
    ['binance', 'Binance Pay (USDT)', false],
    ['cheque', 'cheque', false], // unknown codes show as themselves
  ])('%s reads %j (cash %s)', (code, label, cash) => {
    expect(methodLabel(code)).toBe(label);
    expect(isCashMethod(code)).toBe(cash);
  });

  it.each<[ExpenseMethodCode, 'USD' | 'VES', ExpenseMethodCode]>([
    ['efectivo_usd', 'VES', 'efectivo_bs'],
    ['zelle', 'VES', 'efectivo_bs'],
    ['binance', 'VES', 'efectivo_bs'],
    ['pago_movil', 'VES', 'pago_movil'],
    ['otro', 'VES', 'otro'],
    ['efectivo_bs', 'USD', 'efectivo_usd'],
    ['pago_movil', 'USD', 'efectivo_usd'],
    ['transferencia', 'USD', 'efectivo_usd'],
    ['zelle', 'USD', 'zelle'],
    ['otro', 'USD', 'otro'],
  ])('%s switched to %s becomes %s', (method, currency, expected) => {
    expect(methodForCurrency(method, currency)).toBe(expected);
  });
});

describe('the period', () => {
  it.each([
    [100, 25, 25],
    [100, -10, -10],
    [200, 1, 1], // 0.5 rounds half up
    [0, -20, 0],
  ])('margin of sales %s and net %s is %s%%', (sales, net, expected) => {
    expect(marginPercent(sales, net)).toBe(expected);
  });

  it.each([
    // sales, cost, expenses, net → rounded shares
    [100, 60, 50, -10, [55, 45, 0]],
    [0, 0, 20, -20, [0, 100, 0]],
    [100, 40, 10, 50, [40, 10, 50]],
    [0, 0, 0, 0, [0, 0, 0]],
  ])('sales %s, cost %s, expenses %s, net %s', (s, c, e, n, expected) => {
    const shares = barShares(s, c, e, n);
    expect([shares.cost, shares.expenses, shares.net].map(Math.round)).toEqual(expected);
  });

  it('keeps the exact shares for the widths', () => {
    const shares = barShares(100, 60, 50, -10);
    expect(shares.cost).toBeCloseTo(54.545, 3);
    expect(shares.expenses).toBeCloseTo(45.455, 3);
  });

  it.each([
    ['today', { from: '2026-03-05', to: '2026-03-05' }],
    ['week', { from: '2026-02-27', to: '2026-03-05' }], // across the month's start
    ['month', { from: '2026-03-01', to: '2026-03-05' }],
    ['year', { from: '2026-01-01', to: '2026-03-05' }],
  ] as const)('the preset %s', (preset, expected) => {
    expect(presetRange(preset, new Date(2026, 2, 5, 23, 30))).toEqual(expected);
  });
});
