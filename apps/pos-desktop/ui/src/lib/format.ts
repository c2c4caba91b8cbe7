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

// "1.234,56": points grouping thousands in front of a decimal comma.
const GROUPED_WITH_COMMA = /^\s*([+-]?\d{1,3}(?:\.\d{3})+),(\d*)/;
const LEADING_NUMBER = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;

/**
 * Reads a typed exchange rate. The first "," is the decimal mark and the
 * longest number at the start counts ("36,5" → 36.5, "36.50" → 36.5,
 * "36,5 Bs" → 36.5). A text written the way the page itself shows amounts,
 * with points grouping thousands before a decimal comma ("1.234,56"), is read
 * as that amount (1234.56) rather than cut at its second point.
 * Returns null when there is no number at the start.
 */
export function parseDecimalText(text: string): number | null {
  const grouped = GROUPED_WITH_COMMA.exec(text);
  if (grouped) return Number(`${grouped[1].replace(/\./g, '')}.${grouped[2] || '0'}`);
  const match = LEADING_NUMBER.exec(text.replace(',', '.'));
  return match ? Number(match[0].trim()) : null;
}

export const INVALID_RATE_MESSAGE = 'Ingresa una tasa BCV válida mayor a cero.';

/** A usable BCV rate (finite, above 0) from typed text, or null. */
export function parseRate(text: string): number | null {
  const n = parseDecimalText(text);
  return n !== null && Number.isFinite(n) && n > 0 ? n : null;
}

/** A typed amount read leniently: whatever cannot be read counts as 0. */
export function parseAmount(text: string): number {
  const n = parseDecimalText(text);
  return n !== null && Number.isFinite(n) ? n : 0;
}

/** The text an amount field shows: empty while the value is 0. */
export const amountText = (n: number): string => (n === 0 || !Number.isFinite(n) ? '' : String(n));
