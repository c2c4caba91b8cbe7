// Pure display and input helpers shared by every screen: money in dollars
// and bolivars ("." thousands, "," decimals), dates day/month/year, local
// "YYYY-MM-DD" dates, and the lenient readers of typed rates and amounts.

import type { FocusEvent } from 'react';

/** "2.500.750,50": two decimals, "." every three digits, sign taken before rounding. */
export function formatMoney(n: number | null | undefined): string {
  if (typeof n !== 'number' || !Number.isFinite(n)) return '0,00';
  const negative = n < 0;
  const abs = Math.abs(n);
  // toFixed switches to exponent form from 1e21 on; Intl keeps digits there.
  const fixed =
    abs < 1e21
      ? abs.toFixed(2)
      : abs.toLocaleString('en-US', { useGrouping: false, minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const [intPart, decPart = '00'] = fixed.split('.');
  const grouped = intPart.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${negative ? '-' : ''}${grouped},${decPart}`;
}

export const formatUsd = (n: number | null | undefined): string => `$${formatMoney(n)}`;
export const formatBs = (n: number | null | undefined): string => `Bs. ${formatMoney(n)}`;

/** Amount fields show "" for 0 and select their whole text on focus. */
export function selectOnFocus(event: FocusEvent<HTMLInputElement>): void {
  event.currentTarget.select();
}

const pad2 = (n: number): string => String(n).padStart(2, '0');

function localDateText(d: Date): string {
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export const todayLocalDate = (): string => localDateText(new Date());
export const firstOfMonthLocalDate = (): string => `${todayLocalDate().slice(0, 8)}01`;

/** "2025-03-07" → "07/03/2025"; any text that is not three "-" parts stays as it is. */
export function displayDate(text: string): string {
  const parts = text.split('-');
  if (parts.length !== 3) return text;
  return `${parts[2]}/${parts[1]}/${parts[0]}`;
}

function parseTimestamp(text: string): Date | null {
  if (!text) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** The local calendar date of a timestamp; an unreadable text gives its first 10 characters. */
export function localDateOf(text: string): string {
  const d = parseTimestamp(text);
  return d ? localDateText(d) : text.slice(0, 10);
}

/**
 * "07/03/2025 14:05" in the es-VE form, 24-hour clock, in the shop's local
 * time (the core stores UTC): the one way the page shows a stored time. An
 * unreadable text gives its first 16 characters.
 */
export function formatDateTime(text: string): string {
  const d = parseTimestamp(text);
  if (!d) return text.slice(0, 16);
  const date = d.toLocaleDateString('es-VE', { day: '2-digit', month: '2-digit', year: 'numeric' });
  const time = d.toLocaleTimeString('es-VE', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
  return `${date} ${time}`;
}

// The page's one reader of typed amounts and rates. A comma is always the
// decimal mark, as Venezuelans write it; points before a comma group
// thousands ("1.234,56"). A point with no comma is the hard case: "1.5" and
// "36.50" come from keyboards whose decimal key types a point, while "1.500"
// is how a person writes fifteen hundred. A point followed by exactly three
// digits (and no comma) could be either, so it is refused with a hint rather
// than guessed: guessing "1,5" once stored an opening of 1.500 Bs as 1,50.
// Several groups of three ("1.500.000") can only be thousands; a point with
// any other number of digits after it ("1.5", "36.50", "0.500") is decimal.
export const AMBIGUOUS_AMOUNT_HINT = 'Use coma para los decimales: 1.500,00 o 1,5';
export const UNREADABLE_AMOUNT_HINT = 'Monto no válido. Ejemplo: 1.500,00 o 1,5';

/** What a typed amount means: a value (null when blank), or the hint that refuses it. */
export type AmountReading = { value: number | null; hint: null } | { value: null; hint: string };

const INTEGER = /^[+-]?\d+$/;
const COMMA_DECIMAL = /^[+-]?\d*,\d*$/;
const GROUPED = /^[+-]?[1-9]\d{0,2}((?:\.\d{3})+)(,\d*)?$/;
const POINT_DECIMAL = /^[+-]?\d*\.\d*$/;

function finiteOrHint(n: number): AmountReading {
  return Number.isFinite(n) ? { value: n, hint: null } : { value: null, hint: UNREADABLE_AMOUNT_HINT };
}

export function readAmount(text: string): AmountReading {
  const t = text.trim();
  if (t === '') return { value: null, hint: null };
  if (INTEGER.test(t)) return finiteOrHint(Number(t));
  const grouped = GROUPED.exec(t);
  if (grouped) {
    const groups = grouped[1].length / 4;
    if (grouped[2] === undefined && groups === 1) return { value: null, hint: AMBIGUOUS_AMOUNT_HINT };
    const [whole, decimals = ''] = t.split(',');
    return finiteOrHint(Number(`${whole.replace(/\./g, '')}.${decimals || '0'}`));
  }
  if (/\d/.test(t) && COMMA_DECIMAL.test(t)) return finiteOrHint(Number(t.replace(',', '.')));
  if (/\d/.test(t) && POINT_DECIMAL.test(t)) return finiteOrHint(Number(t));
  return { value: null, hint: UNREADABLE_AMOUNT_HINT };
}

/** A typed number, or null when blank or refused. */
export function parseDecimalText(text: string): number | null {
  return readAmount(text).value;
}

export const INVALID_RATE_MESSAGE = 'Ingresa una tasa BCV válida mayor a cero.';

/** A usable BCV rate (finite, above 0) from typed text, or null. */
export function parseRate(text: string): number | null {
  const n = parseDecimalText(text);
  return n !== null && n > 0 ? n : null;
}

/** A typed amount where blank or refused text counts as 0 (the field shows the hint). */
export function parseAmount(text: string): number {
  return parseDecimalText(text) ?? 0;
}

/**
 * The text an amount field shows once the person leaves it: empty for 0,
 * else "1.500,00". A value with more than two decimals (a rate such as
 * 36,5534) keeps them, grouped the same way, so leaving a field never
 * changes the number it holds.
 */
export function amountText(n: number): string {
  if (n === 0 || !Number.isFinite(n)) return '';
  if (Math.abs(n * 100 - Math.round(n * 100)) < 1e-6) return formatMoney(n);
  const [whole, decimals] = String(Math.abs(n)).split('.');
  if (whole.includes('e') || decimals === undefined) return formatMoney(n);
  return `${n < 0 ? '-' : ''}${whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${decimals}`;
}
