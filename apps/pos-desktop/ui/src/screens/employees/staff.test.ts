import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommissionSummaryDto } from '../../lib/types';
import { commissionHint, commissionTotals, percentText, pinIsValid, presetRange, readCommission, stepCommission } from './staff';

const row = (r: Partial<CommissionSummaryDto>): CommissionSummaryDto => ({
  seller_id: 1,
  seller_name: 'Vendedora',
  commission_pct: 3,
  sales_count: 0,
  total_sold_usd: 0,
  commission_earned_usd: 0,
  ...r,
});

describe('commission helpers', () => {
  it.each([
    ['3', 3],
    ['2,5', 2.5],
    ['2.5', 2.5],
    ['', 0],
    ['abc', 0],
  ])('reads the commission "%s" as %d', (text, pct) => expect(readCommission(text)).toBe(pct));

  it.each([
    ['3', null],
    ['0', null],
    ['100', null],
    ['2,5', null],
    ['100,5', 'La comisión debe estar entre 0 y 100 %.'],
    ['-1', 'La comisión debe estar entre 0 y 100 %.'],
    ['1.500', 'Use coma para los decimales: 1.500,00 o 1,5'],
    ['abc', 'Monto no válido. Ejemplo: 1.500,00 o 1,5'],
  ])('the commission "%s" is refused with %j', (text, hint) => expect(commissionHint(text)).toBe(hint));

  it.each([
    ['1234', true],
    ['000000', true],
    [' 1234 ', true], // the core trims it
    ['123', false],
    ['12a4', false],
    ['12 34', false],
    ['', false],
  ])('the PIN "%s" is usable: %s', (pin, ok) => expect(pinIsValid(pin)).toBe(ok));

  it.each([
    ['3', 1, '3,5'],
    ['3,5', -1, '3'],
    ['0', -1, '0'],
    ['', 1, '0,5'],
  ] as const)('steps "%s" by %i half points to "%s"', (text, dir, next) => expect(stepCommission(text, dir)).toBe(next));

  it.each([
    [3, '3%'],
    [2.5, '2,5%'],
    [0, '0%'],
  ])('writes %d as %s', (pct, text) => expect(percentText(pct)).toBe(text));

  it('adds up the period in cents: 3 + 5 sales, $120 + $80 sold, $3,60 + $2,40 earned', () => {
    expect(
      commissionTotals([
        row({ sales_count: 3, total_sold_usd: 120, commission_earned_usd: 3.6 }),
        row({ seller_id: 2, sales_count: 5, total_sold_usd: 80, commission_earned_usd: 2.4 }),
      ]),
    ).toEqual({ salesCount: 8, totalSoldUsd: 200, commissionUsd: 6 });
    expect(commissionTotals([])).toEqual({ salesCount: 0, totalSoldUsd: 0, commissionUsd: 0 });
  });
});

describe('report presets', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 18, 9));
  });
  afterEach(() => vi.useRealTimers());

  it('"Hoy" is today and "Este mes" the first of the month to today', () => {
    expect(presetRange('today')).toEqual({ from: '2026-03-18', to: '2026-03-18' });
    expect(presetRange('month')).toEqual({ from: '2026-03-01', to: '2026-03-18' });
  });
});
