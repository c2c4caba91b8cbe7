import { describe, expect, it } from 'vitest';
import type { SalesCalendarDayDto } from '../../lib/types';
import {
  addDays,
  analyticsQuery,
  dayFigures,
  dayTone,
  leadingBlanks,
  monthName,
  monthRange,
  shiftMonth,
  yearRange,
} from './calendar';

describe('month arithmetic', () => {
  it.each([
    [2026, 3, 6], // starts on a Sunday
    [2026, 6, 0], // starts on a Monday
    [2026, 1, 3], // a Thursday
    [2028, 2, 1], // a Tuesday
  ])('%i-%i has %i empty cells before day 1', (year, month, blanks) => expect(leadingBlanks(year, month)).toBe(blanks));

  it.each([
    [2028, 2, '2028-02-01', '2028-02-29'],
    [2026, 2, '2026-02-01', '2026-02-28'],
    [2025, 12, '2025-12-01', '2025-12-31'],
    [2026, 4, '2026-04-01', '2026-04-30'],
  ])('month %i-%i runs %s to %s', (year, month, from, to) => expect(monthRange(year, month)).toEqual({ from, to }));

  it.each([
    [{ year: 2026, month: 1 }, -1, { year: 2025, month: 12 }],
    [{ year: 2025, month: 12 }, 1, { year: 2026, month: 1 }],
    [{ year: 2026, month: 5 }, 1, { year: 2026, month: 6 }],
  ])('%j moved by %i is %j', (from, delta, to) => expect(shiftMonth(from, delta)).toEqual(to));

  it.each([
    ['2026-03-05', -6, '2026-02-27'],
    ['2026-01-03', -6, '2025-12-28'],
    ['2028-03-01', -1, '2028-02-29'],
    ['2026-03-08', 0, '2026-03-08'],
  ])('%s %i days is %s', (date, days, result) => expect(addDays(date, days)).toBe(result));

  it('names months and whole years', () => {
    expect([monthName(1), monthName(9), monthName(12)]).toEqual(['Enero', 'Septiembre', 'Diciembre']);
    expect(yearRange(2027)).toEqual({ from: '2027-01-01', to: '2027-12-31' });
  });
});

describe('query and days', () => {
  it('sends null for "all" filters', () => {
    const base = { year: 2026, month: 3, rangeStart: '2026-03-01', rangeEnd: '2026-03-05' };
    expect(analyticsQuery({ ...base, branch: 'ALL', terminal: 'ALL' })).toEqual({
      year: 2026,
      month: 3,
      date_from: '2026-03-01',
      date_to: '2026-03-05',
      branch_filter: null,
      terminal_filter: null,
    });
    expect(analyticsQuery({ ...base, branch: 'SUC-02', terminal: 'Caja #2' })).toMatchObject({
      branch_filter: 'SUC-02',
      terminal_filter: 'Caja #2',
    });
  });

  it.each([
    ['2026-03-05', { from: '2026-03-05', to: '2026-03-05' }, 0, 'selected'],
    ['2026-03-05', { from: '2026-03-01', to: '2026-03-31' }, 2, 'in-range'],
    ['2026-03-05', { from: '2026-03-06', to: '2026-03-06' }, 2, 'with-sales'],
    ['2026-03-05', { from: '2026-03-06', to: '2026-03-06' }, 0, 'muted'],
  ])('day %s with range %j and %i sales is %s', (date, range, count, tone) => expect(dayTone(date, range, count)).toBe(tone));

  const day = (d: Partial<SalesCalendarDayDto>): SalesCalendarDayDto => ({
    date: '2026-03-05',
    day: 5,
    sales_count: 2,
    gross_total_usd: 30,
    paid_usd: 0,
    paid_bs: 0,
    paid_bs_usd_eq: 0,
    ...d,
  });
  it.each([
    [day({ paid_usd: 12.5, paid_bs_usd_eq: 17.5 }), ['$: $12,50', 'Bs: $17,50']],
    [day({ paid_usd: 30 }), ['$: $30,00']],
    [day({ paid_bs_usd_eq: 30 }), ['Bs: $30,00']],
    [day({}), ['$30,00']],
    [day({ sales_count: 0, gross_total_usd: 0 }), ['—']],
  ])('figures of %j', (d, lines) => expect(dayFigures(d)).toEqual(lines));
});
