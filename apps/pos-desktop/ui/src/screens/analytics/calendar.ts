// The calendar arithmetic of the sales analytics screen, on local calendar
// dates written "YYYY-MM-DD": month names, Monday-first weekdays, month and
// year ranges, stepping months, and how a day of the calendar is drawn.
// Pure, so every rule has its table of cases.

import { formatUsd } from '../../lib/format';
import type { SalesAnalyticsQuery, SalesCalendarDayDto } from '../../lib/types';

export const MONTH_NAMES = [
  'Enero',
  'Febrero',
  'Marzo',
  'Abril',
  'Mayo',
  'Junio',
  'Julio',
  'Agosto',
  'Septiembre',
  'Octubre',
  'Noviembre',
  'Diciembre',
] as const;

export const WEEKDAY_HEADERS = ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'] as const;

export const monthName = (month: number): string => MONTH_NAMES[month - 1] ?? '';

const pad2 = (n: number): string => String(n).padStart(2, '0');
const dateText = (d: Date): string => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

/** Empty cells before day 1: its weekday counted from Monday = 0 to Sunday = 6. */
export function leadingBlanks(year: number, month: number): number {
  return (new Date(year, month - 1, 1).getDay() + 6) % 7;
}

export interface DateRange {
  from: string;
  to: string;
}

/** The first to the last day of a month (the day before the next month's first). */
export function monthRange(year: number, month: number): DateRange {
  return { from: dateText(new Date(year, month - 1, 1)), to: dateText(new Date(year, month, 0)) };
}

export const yearRange = (year: number): DateRange => ({ from: `${year}-01-01`, to: `${year}-12-31` });

export interface YearMonth {
  year: number;
  month: number;
}

/** The month `delta` months away, crossing years (January − 1 is December of the year before). */
export function shiftMonth({ year, month }: YearMonth, delta: number): YearMonth {
  const d = new Date(year, month - 1 + delta, 1);
  return { year: d.getFullYear(), month: d.getMonth() + 1 };
}

/** A local date `days` days away from a "YYYY-MM-DD" date. */
export function addDays(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number);
  return dateText(new Date(y, m - 1, d + days));
}

export const yearMonthOf = (date: string): YearMonth => ({ year: Number(date.slice(0, 4)), month: Number(date.slice(5, 7)) });

export interface AnalyticsFilters extends YearMonth {
  rangeStart: string;
  rangeEnd: string;
  /** "ALL" or a branch code. */
  branch: string;
  /** "ALL" or a register name. */
  terminal: string;
}

export function analyticsQuery(f: AnalyticsFilters): SalesAnalyticsQuery {
  return {
    year: f.year,
    month: f.month,
    date_from: f.rangeStart,
    date_to: f.rangeEnd,
    branch_filter: f.branch === 'ALL' ? null : f.branch,
    terminal_filter: f.terminal === 'ALL' ? null : f.terminal,
  };
}

export type DayTone = 'selected' | 'in-range' | 'with-sales' | 'muted';

/** A single selected day is filled, a day inside the range tinted, a day with sales white, the rest muted. */
export function dayTone(date: string, range: DateRange, salesCount: number): DayTone {
  if (date === range.from && date === range.to) return 'selected';
  if (date >= range.from && date <= range.to) return 'in-range';
  return salesCount > 0 ? 'with-sales' : 'muted';
}

/** The figures under a day's number: dollars and bolivars paid, or the billed total when neither. */
export function dayFigures(day: SalesCalendarDayDto): string[] {
  if (!(day.sales_count > 0)) return ['—'];
  const lines: string[] = [];
  if (day.paid_usd > 0) lines.push(`$: ${formatUsd(day.paid_usd)}`);
  if (day.paid_bs_usd_eq > 0) lines.push(`Bs: ${formatUsd(day.paid_bs_usd_eq)}`);
  return lines.length > 0 ? lines : [formatUsd(day.gross_total_usd)];
}
