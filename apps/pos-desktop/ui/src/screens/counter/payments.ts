// The payment lines of the counter: the methods and their currencies, the
// direct-mode toggle that prefills what is still missing, and the Cashea
// calculator that estimates the financeable base and builds the initial and
// financed lines itself. Pure; the core prices and validates the result.

import type { CurrencyCode, PaymentLineInput, StoreSettingsDto } from '../../lib/types';
import type { Cart } from './cart';

export type MethodCode = 'efectivo_usd' | 'pago_movil' | 'punto_venta' | 'efectivo_bs' | 'binance' | 'cashea_financiado';

export interface PaymentMethodInfo {
  code: MethodCode;
  label: string;
  currency: CurrencyCode;
}

export const POS_PAYMENT_METHODS: readonly PaymentMethodInfo[] = [
  { code: 'efectivo_usd', label: 'Efectivo $', currency: 'USD' },
  { code: 'pago_movil', label: 'Pago Móvil', currency: 'VES' },
  { code: 'punto_venta', label: 'Punto', currency: 'VES' },
  { code: 'efectivo_bs', label: 'Efec. Bs.', currency: 'VES' },
  { code: 'binance', label: 'Binance', currency: 'USD' },
  { code: 'cashea_financiado', label: 'Cashea', currency: 'USD' },
];

export const DIRECT_PAYMENT_BUTTONS: readonly MethodCode[] = [
  'efectivo_usd',
  'pago_movil',
  'punto_venta',
  'efectivo_bs',
  'binance',
];

export const CASHEA_INITIAL_METHODS: readonly MethodCode[] = ['pago_movil', 'punto_venta', 'efectivo_usd', 'efectivo_bs'];

export const methodInfo = (code: string): PaymentMethodInfo =>
  POS_PAYMENT_METHODS.find((m) => m.code === code) ?? { code: code as MethodCode, label: code, currency: 'USD' };

export type PaymentMode = 'direct' | 'cashea';
export type BsChangeMethod = 'efectivo_bs' | 'pago_movil';

/** The multiple of 0.01 nearest to the exact value, a tie going up: what a two-decimal text gives. */
export const roundCents = (n: number): number => Number(n.toFixed(2));

type RateSettings = Pick<StoreSettingsDto, 'bcv_rate' | 'binance_rate_factor'>;

/** Dollars already covered by the lines, bolivars at the BCV rate and Binance at its factor. */
export function paidSoFarUsd(lines: readonly PaymentLineInput[], s: RateSettings): number {
  return lines.reduce((sum, l) => {
    if (l.currency === 'VES') return sum + l.amount_original / s.bcv_rate;
    if (l.method === 'binance') return sum + l.amount_original * s.binance_rate_factor;
    return sum + l.amount_original;
  }, 0);
}

export const emptyLine = (code: MethodCode, amount: number): PaymentLineInput => ({
  method: code,
  currency: methodInfo(code).currency,
  amount_original: amount,
  reference_code: '',
  note_serial: '',
});

/** Cash dollars and Binance: the methods that can bring the foreign-currency tariff and IGTF. */
export const isForeignMethod = (code: string): boolean => code === 'efectivo_usd' || code === 'binance';

/**
 * The lines to ask the core's preview about before prefilling a foreign
 * method: the current lines and the new one, with an amount surely above
 * the total. The total such a preview returns is the one this payment
 * brings (list 2 and IGTF when every line is foreign), so the prefill does
 * not ask the list-1 price and record change that was never handed out.
 * Null when the new line cannot change the tariff (the method is not
 * foreign, it already has a line, or another line is not foreign).
 */
export function foreignPrefillProbe(
  lines: readonly PaymentLineInput[],
  code: MethodCode,
  list1SubtotalUsd: number,
): PaymentLineInput[] | null {
  if (!isForeignMethod(code) || lines.some((l) => l.method === code)) return null;
  if (!lines.every((l) => isForeignMethod(l.method))) return null;
  return [...lines, emptyLine(code, roundCents(list1SubtotalUsd * 2 + 1))];
}

/**
 * A click on a direct-mode button: a method that has lines loses them all;
 * one without gets a line prefilled with what is still missing of `targetUsd`.
 */
export function toggleDirectMethod(
  lines: readonly PaymentLineInput[],
  code: MethodCode,
  targetUsd: number,
  s: RateSettings,
): PaymentLineInput[] {
  if (lines.some((l) => l.method === code)) return lines.filter((l) => l.method !== code);
  const missing = Math.max(0, targetUsd - paidSoFarUsd(lines, s));
  const raw = methodInfo(code).currency === 'VES' ? roundCents(missing * s.bcv_rate) : roundCents(missing);
  return [...lines, emptyLine(code, raw > 0 ? raw : 0)];
}

// ---- Cashea ----

export interface CasheaLevel {
  level: number;
  name: string;
  share: number;
  shareLabel: string;
  maxInstallments: number;
  description: string;
}

export const CASHEA_LEVELS: readonly CasheaLevel[] = [
  { level: 1, name: 'Semilla', share: 0.6, shareLabel: '60%', maxInstallments: 3, description: 'Semilla · Inicial desde 60% · Línea Principal 3 cuotas (Cotidiana 1-2)' },
  { level: 2, name: 'Raíz', share: 0.5, shareLabel: '50%', maxInstallments: 3, description: 'Raíz · Inicial desde 50% · Línea Principal 3 cuotas (Cotidiana 1-2)' },
  { level: 3, name: 'Hoja', share: 0.3, shareLabel: '30% / 40%', maxInstallments: 6, description: 'Hoja · Inicial desde 40% (30% tiendas sel.) · Hasta 6 cuotas' },
  { level: 4, name: 'Tronco', share: 0.25, shareLabel: '25% / 40%', maxInstallments: 6, description: 'Tronco · Inicial desde 40% (25% tiendas sel.) · Hasta 6 cuotas' },
  { level: 5, name: 'Árbol', share: 0.2, shareLabel: '20% / 40%', maxInstallments: 9, description: 'Árbol · Inicial desde 40% (20% tiendas sel.) · Hasta 9 cuotas' },
  { level: 6, name: 'Araguaney', share: 0.2, shareLabel: '20% / 40%', maxInstallments: 12, description: 'Araguaney · Inicial desde 40% (20% tiendas sel.) · Hasta 12 cuotas' },
];

export const DEFAULT_CASHEA_LEVEL = 3;
export const INSTALLMENT_CHOICES = [1, 2, 3, 6, 9, 12] as const;
export const MAX_INSTALLMENTS = 36;

export const casheaLevel = (n: number): CasheaLevel =>
  CASHEA_LEVELS.find((l) => l.level === n) ?? (CASHEA_LEVELS[DEFAULT_CASHEA_LEVEL - 1] as CasheaLevel);

/** The installment count after choosing a level: back to 3 when above the level's most. */
export const installmentsForLevel = (level: number, current: number): number =>
  current > casheaLevel(level).maxInstallments ? 3 : current;

/** A typed installment count: unreadable text gives 1, anything else is kept within 1..36. */
export function readInstallments(text: string): number {
  const n = Math.trunc(Number(text));
  if (!text.trim() || !Number.isFinite(n)) return 1;
  return Math.min(MAX_INSTALLMENTS, Math.max(1, n));
}

/**
 * The page's estimate of what the core will charge for the cart: lines
 * grouped by product, the wholesale price where the group reaches the
 * minimum (per unit, or per full pack plus the rest at list 1), else list 1.
 * Rounded to cents once, at the end.
 */
export function casheaBase(cart: Cart): number {
  const groups = new Map<number | string, { first: Cart[number]; qty: number }>();
  cart.forEach((line) => {
    const key = line.product.id ?? 'sin-id';
    const g = groups.get(key);
    if (g) g.qty += line.qty;
    else groups.set(key, { first: line, qty: line.qty });
  });
  let sum = 0;
  for (const { first, qty } of groups.values()) {
    const p = first.product;
    const min = p.wholesale_min_qty ?? 0;
    const wp = p.wholesale_price1_usd ?? 0;
    if (min > 0 && wp > 0 && qty >= min) {
      if (p.wholesale_mode === 'unit') {
        sum += wp * qty;
        continue;
      }
      if (p.wholesale_mode === 'pack') {
        sum += Math.floor(qty / min) * wp + (qty % min) * p.price_list1_usd;
        continue;
      }
    }
    sum += p.price_list1_usd * qty;
  }
  return roundCents(sum);
}

export const defaultInitial = (base: number, level: number): number => roundCents(base * casheaLevel(level).share);

/** A typed initial kept within [0, base]; unreadable text counts as 0. */
export const clampInitial = (typed: number, base: number): number =>
  Number.isFinite(typed) ? Math.min(base, Math.max(0, typed)) : 0;

export const financedAmount = (base: number, initial: number): number => Math.max(0, roundCents(base - initial));

export const installmentAmount = (financed: number, n: number): number => roundCents(financed / n);

export interface CasheaLineInputs {
  initial: number;
  financed: number;
  initialMethod: MethodCode;
  initialReference: string;
  orderNumber: string;
  bcvRate: number;
}

/** The lines Cashea mode sends: the initial paid in the shop, then the part Cashea finances. */
export function casheaLines(cartEmpty: boolean, c: CasheaLineInputs): PaymentLineInput[] {
  if (cartEmpty) return [];
  const lines: PaymentLineInput[] = [];
  if (c.initial > 0) {
    const currency = methodInfo(c.initialMethod).currency;
    lines.push({
      method: c.initialMethod,
      currency,
      amount_original: currency === 'VES' ? roundCents(c.initial * c.bcvRate) : c.initial,
      reference_code: c.initialReference,
      note_serial: '',
    });
  }
  if (c.financed > 0) {
    lines.push({
      method: 'cashea_financiado',
      currency: 'USD',
      amount_original: c.financed,
      reference_code: c.orderNumber,
      note_serial: '',
    });
  }
  return lines;
}
