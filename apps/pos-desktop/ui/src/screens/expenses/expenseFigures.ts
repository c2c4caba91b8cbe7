// The few figures the expenses screen works out itself: the rate and the
// equivalent amount of the form, the margin and the bar of the period, and
// the date ranges of the presets. Everything else comes from the core.

import { parseAmount } from '../../lib/format';
import type { CurrencyCode } from '../../lib/types';

/** The rate the preview divides by: never 0 or below, 1 when the store has none. */
export function previewRate(bcvRate: number | null | undefined): number {
  const rate = bcvRate ? bcvRate : 1;
  return Math.max(rate, 0.01);
}

export interface Equivalents {
  usd: number;
  bs: number;
}

export function equivalents(amount: number, currency: CurrencyCode, rate: number): Equivalents {
  return currency === 'VES' ? { usd: amount / rate, bs: amount } : { usd: amount, bs: amount * rate };
}

/** The typed amount, read with the page's one decimal rule ("12,5", "1.234,56"); 0 when unreadable. */
export const amountOf = (text: string): number => parseAmount(text);

/** True for a positive amount of whole cents (what the form accepts). */
export function isWholeCents(amount: number): boolean {
  return Number.isFinite(amount) && Math.abs(amount * 100 - Math.round(amount * 100)) < 1e-6;
}

/** Net profit over sales in whole percent (half up), 0 without sales. */
export function marginPercent(sales: number, netProfit: number): number {
  if (!(sales > 0)) return 0;
  return Math.round((netProfit / sales) * 100);
}

export interface BarShares {
  cost: number;
  expenses: number;
  net: number;
}

/**
 * How sales split into cost of goods, expenses and net profit, in percent of
 * the larger of sales and cost plus expenses, so a loss still fills the bar.
 */
export function barShares(sales: number, cost: number, expenses: number, netProfit: number): BarShares {
  const whole = Math.max(sales, cost + expenses, 0.01);
  const costShare = Math.min(100, (cost / whole) * 100);
  const expenseShare = Math.min(100 - costShare, (expenses / whole) * 100);
  const netShare = netProfit > 0 ? Math.max(0, 100 - costShare - expenseShare) : 0;
  return { cost: costShare, expenses: expenseShare, net: netShare };
}

export interface DateRange {
  from: string;
  to: string;
}

export type RangePreset = 'today' | 'week' | 'month' | 'year';

export const RANGE_PRESETS: readonly { id: RangePreset; label: string }[] = [
  { id: 'today', label: 'Hoy' },
  { id: 'week', label: '7 días' },
  { id: 'month', label: 'Este mes' },
  { id: 'year', label: 'Anual' },
];

const pad2 = (n: number): string => String(n).padStart(2, '0');
const dateText = (d: Date): string => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

/** The local range of a preset, ending today (`now` is the local clock). */
export function presetRange(preset: RangePreset, now: Date = new Date()): DateRange {
  const to = dateText(now);
  switch (preset) {
    case 'today':
      return { from: to, to };
    case 'week':
      return { from: dateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 6)), to };
    case 'month':
      return { from: `${to.slice(0, 8)}01`, to };
    case 'year':
      return { from: `${now.getFullYear()}-01-01`, to };
  }
}
