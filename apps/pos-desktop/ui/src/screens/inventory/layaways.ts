// The layaway and exchange forms' shared pieces: the variant choice list,
// the currency of an initial payment, and the reading of a typed payment.
// A payment is read with the page's one rule for amounts, so "12,5" is 12.5
// dollars (never 12); zero, a negative or an unreadable answer sends nothing.

import { amountText, formatUsd, parseDecimalText, readAmount } from '../../lib/format';
import type { LayawayDto, ProductWithVariantsDto, SaleSummaryDto } from '../../lib/types';

export interface VariantChoice {
  id: number;
  label: string;
  /** Lower-cased label, SKU and barcode, for the search of a long list. */
  search: string;
}

/** Every variant of every loaded product, in list order, as the two forms offer them. */
export function variantChoices(products: readonly ProductWithVariantsDto[]): VariantChoice[] {
  const out: VariantChoice[] = [];
  for (const p of products) {
    for (const v of p.variants) {
      const label = `${p.name} — Talla ${v.size} / ${v.color} (Stock: ${v.stock})`;
      out.push({ id: v.id ?? 0, label, search: `${label}\u0001${v.sku}\u0001${v.barcode ?? ''}`.toLowerCase() });
    }
  }
  return out;
}

/** The first variant of the first product: the layaway form's preset (0 when none or unsaved). */
export const firstVariantId = (products: readonly ProductWithVariantsDto[]): number =>
  products[0]?.variants[0]?.id ?? 0;

export const saleChoiceLabel = (s: SaleSummaryDto): string =>
  `${s.ticket_number} — ${s.customer_name} (${formatUsd(s.total_usd)})`;

export type LayawayMethod = 'efectivo_usd' | 'pago_movil';

export const LAYAWAY_METHODS: readonly { id: LayawayMethod; label: string }[] = [
  { id: 'efectivo_usd', label: 'Efectivo $' },
  { id: 'pago_movil', label: 'Pago Móvil (Bs)' },
];

export const currencyOf = (method: LayawayMethod): 'USD' | 'VES' => (method === 'pago_movil' ? 'VES' : 'USD');

export const paymentPrompt = (l: LayawayDto): string =>
  `Ingrese abono en USD (Pendiente ${formatUsd(l.remaining_usd)}):`;

/** The prompt's prefill: the remaining amount written as every amount field shows it ("9,00"). */
export const remainingText = (l: LayawayDto): string => amountText(Math.round(l.remaining_usd * 100) / 100);

/** The hint that holds a typed payment back ("1.500" is ambiguous), or null. */
export const paymentHint = (answer: string): string | null => readAmount(answer).hint;

/** The amount to send for a typed answer, or null when nothing is to be sent. */
export function readPayment(answer: string | null): number | null {
  if (answer === null || answer.trim() === '') return null;
  const n = parseDecimalText(answer);
  return n !== null && Number.isFinite(n) && n > 0 ? n : null;
}

export interface ExchangeForm {
  saleId: number;
  returnedId: number;
  newId: number;
  qty: number;
  note: string;
}

export const EMPTY_EXCHANGE: ExchangeForm = { saleId: 0, returnedId: 0, newId: 0, qty: 1, note: 'Cambio de talla' };

export interface LayawayForm {
  customerName: string;
  phone: string;
  variantId: number;
  method: LayawayMethod;
  amount: number;
}

export const EMPTY_LAYAWAY: LayawayForm = { customerName: '', phone: '', variantId: 0, method: 'efectivo_usd', amount: 10 };

/** "Cambio de talla ejecutado sin diferencia" or "Cambio procesado · Dif.: $5,00". */
export const exchangeNotice = (difference: number): string =>
  difference === 0 ? 'Cambio de talla ejecutado sin diferencia' : `Cambio procesado · Dif.: ${formatUsd(difference)}`;
