import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  amountText,
  displayDate,
  firstOfMonthLocalDate,
  formatBs,
  formatDateTime,
  formatMoney,
  formatUsd,
  localDateOf,
  parseAmount,
  readAmount,
  AMBIGUOUS_AMOUNT_HINT,
  UNREADABLE_AMOUNT_HINT,
  parseRate,
  todayLocalDate,
} from './format';

describe('money', () => {
  it.each([
    [2500750.5, '2.500.750,50'],
    [1234.567, '1.234,57'],
    [999.994, '999,99'],
    [1000, '1.000,00'],
    [0, '0,00'],
    [0.5, '0,50'],
    [-5, '-5,00'],
    [-1234.5, '-1.234,50'],
    [-0.004, '-0,00'], // the sign is taken before rounding
    [1e21, '1.000.000.000.000.000.000.000,00'],
    [Number.NaN, '0,00'],
    [Number.POSITIVE_INFINITY, '0,00'],
    [Number.NEGATIVE_INFINITY, '0,00'],
    [null, '0,00'],
    [undefined, '0,00'],
  ])('formatMoney(%s) = %s', (n, expected) => {
    expect(formatMoney(n as number | null | undefined)).toBe(expected);
  });

  it.each([
    [formatUsd, 12.5, '$12,50'],
    [formatUsd, -3, '$-3,00'],
    [formatBs, 0, 'Bs. 0,00'],
    [formatBs, 36.5, 'Bs. 36,50'],
    [formatBs, 1234567.891, 'Bs. 1.234.567,89'],
  ])('%o prefixes the currency', (fn, n, expected) => {
    expect(fn(n)).toBe(expected);
  });
});

describe('dates', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['2025-03-07', '07/03/2025'],
    ['2024-12-31', '31/12/2024'],
    ['', ''],
    ['2025-03', '2025-03'],
    ['2025-03-07-01', '2025-03-07-01'],
    ['hoy', 'hoy'],
  ])('displayDate(%j) = %j', (text, expected) => {
    expect(displayDate(text)).toBe(expected);
  });

  // The tests run in the shops' zone, UTC-4.
  it.each([
    ['2025-03-07T18:05:09Z', '2025-03-07'],
    ['2025-03-08T02:30:00Z', '2025-03-07'], // still the 7th in Caracas
    ['2025-03-07T23:59:00-04:00', '2025-03-07'],
    ['no es una fecha', 'no es una '],
    ['', ''],
  ])('localDateOf(%j) = %j', (text, expected) => {
    expect(localDateOf(text)).toBe(expected);
  });

  it.each([
    ['2025-03-07T18:05:09Z', '07/03/2025 14:05'],
    ['2025-03-08T03:05:00Z', '07/03/2025 23:05'], // 24-hour clock
    ['2025-01-02T04:00:00Z', '02/01/2025 00:00'],
    ['sin fecha registrada aún', 'sin fecha regist'],
    ['', ''],
  ])('formatDateTime(%j) = %j', (text, expected) => {
    expect(formatDateTime(text)).toBe(expected);
  });

  it('today and the first of the month are local dates with two-digit parts', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-02-01T02:00:00Z')); // 31 January, 22:00 in Caracas
    expect(todayLocalDate()).toBe('2025-01-31');
    expect(firstOfMonthLocalDate()).toBe('2025-01-01');
    vi.setSystemTime(new Date('2025-09-05T15:00:00Z'));
    expect(todayLocalDate()).toBe('2025-09-05');
    expect(firstOfMonthLocalDate()).toBe('2025-09-01');
  });

  it('a stored sync time with fractions of a second shows in local time, like every other time', () => {
    expect(formatDateTime('2025-03-07T14:05:09.123Z')).toBe('07/03/2025 10:05');
    expect(formatDateTime('')).toBe('');
  });
});

describe('typed rates and amounts', () => {
  // One reader for every amount and rate field: a comma is the decimal mark,
  // points before it group thousands; a point with exactly three digits after
  // it and no comma is refused, any other lone point is a decimal mark.
  it.each([
    ['1.500', null, AMBIGUOUS_AMOUNT_HINT],
    ['12.345', null, AMBIGUOUS_AMOUNT_HINT],
    ['-1.500', null, AMBIGUOUS_AMOUNT_HINT],
    ['1.500,00', 1500, null],
    ['1.500,', 1500, null],
    ['1.500.000', 1500000, null], // several groups of three can only be thousands
    ['1.234.567,8', 1234567.8, null],
    ['1,5', 1.5, null],
    ['1,500', 1.5, null], // a comma is always the decimal mark
    ['1500', 1500, null],
    ['12,5', 12.5, null],
    ['12,', 12, null], // on the way to "12,5"
    ['1.234,56', 1234.56, null],
    ['0,05', 0.05, null],
    [',5', 0.5, null],
    ['1.5', 1.5, null], // a decimal key that types a point
    ['36.50', 36.5, null],
    ['36.5534', 36.5534, null],
    ['0.500', 0.5, null], // a grouped amount never starts with 0
    ['  36,5  ', 36.5, null],
    ['-4', -4, null],
    ['', null, null],
    ['   ', null, null],
    ['abc', null, UNREADABLE_AMOUNT_HINT],
    ['36,5 Bs', null, UNREADABLE_AMOUNT_HINT],
    ['2.500.75', null, UNREADABLE_AMOUNT_HINT],
    ['36,5,1', null, UNREADABLE_AMOUNT_HINT],
    ['1.50,00', null, UNREADABLE_AMOUNT_HINT],
    ['1e2', null, UNREADABLE_AMOUNT_HINT],
    ['.', null, UNREADABLE_AMOUNT_HINT],
    ['9'.repeat(400), null, UNREADABLE_AMOUNT_HINT], // not finite
  ])('readAmount(%j) = %s (hint %s)', (text, value, hint) => {
    expect(readAmount(text)).toEqual({ value, hint });
  });

  it.each([
    ['36,5', 36.5],
    ['36.50', 36.5],
    ['935,50', 935.5],
    ['2.500,75', 2500.75],
    ['1.234', null], // ambiguous: refused, the dialog asks for a valid rate
    ['0', null],
    ['0,00', null],
    ['-3', null],
    ['abc', null],
    ['', null],
  ])('parseRate(%j) = %s', (text, expected) => {
    expect(parseRate(text)).toBe(expected);
  });

  it.each([
    ['12,5', 12.5],
    ['-4', -4],
    ['', 0],
    ['x', 0],
    ['1.500', 0],
  ])('parseAmount(%j) = %s', (text, expected) => {
    expect(parseAmount(text)).toBe(expected);
  });

  it.each([
    [0, ''],
    [12.5, '12,50'],
    [1500, '1.500,00'],
    [6.5, '6,50'],
    [-2.5, '-2,50'],
    [36.5534, '36,5534'], // more than cents is kept, never rounded away by leaving the field
    [1234567.125, '1.234.567,125'],
  ])('amountText(%s) = %j, and reads back to the same value', (n, text) => {
    expect(amountText(n)).toBe(text);
    expect(parseAmount(text)).toBe(n);
  });

  it('amount fields show an empty text for 0', () => {
    expect(amountText(0)).toBe('');
    expect(amountText(12.5)).toBe('12,50');
  });
});
