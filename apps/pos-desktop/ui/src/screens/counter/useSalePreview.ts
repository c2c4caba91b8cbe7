// The counter's priced totals. Every change of the cart, the payment lines,
// the mode, the change in notes or the rate asks the core's preview; only the
// reply to the newest question counts. Until it arrives the page shows its
// own estimate of that reply, reckoned from the prices it holds, so the
// total follows the change in the same frame; the core's reply then replaces
// it, and `pending` stays true (the charge waits) until it has.

import { useMemo } from 'react';
import { useLoader } from '../../components/useLoader';
import { errorText, previewSaleTotals } from '../../lib/commands';
import { parseAmount } from '../../lib/format';
import type { CalculatedSaleTotals, PaymentLineInput } from '../../lib/types';
import { cartItems, type Cart } from './cart';
import type { PaymentMode } from './payments';
import { estimateSaleTotals, type PricingSettings } from './saleEstimate';

export interface SalePreview {
  /** The totals shown: the core's for the current question, else the estimate of them. */
  preview: CalculatedSaleTotals | null;
  /** True while the core has not answered the current question. */
  pending: boolean;
  /** The refusal's text ("" when priced). */
  error: string;
}

interface PreviewReply {
  /** The question answered; "" when no question was asked. */
  key: string;
  totals: CalculatedSaleTotals | null;
  error: string;
}

const NO_REPLY: PreviewReply = { key: '', totals: null, error: '' };
const NOTHING_TO_PRICE: SalePreview = { preview: null, pending: false, error: '' };

export function useSalePreview(
  cart: Cart,
  payments: readonly PaymentLineInput[],
  mode: PaymentMode,
  changeNotes: string,
  settings: PricingSettings,
): SalePreview {
  const asks = cart.length > 0 && !(mode === 'direct' && payments.length === 0);
  const requestedChange = parseAmount(changeNotes);
  const items = useMemo(() => cartItems(cart), [cart]);
  const key = asks ? JSON.stringify([items, payments, requestedChange, settings.bcv_rate]) : '';

  const ask = (): Promise<PreviewReply> =>
    asks
      ? previewSaleTotals(items, [...payments], requestedChange).then(
          (totals) => ({ key, totals, error: '' }),
          (e) => ({ key, totals: null, error: errorText(e) }),
        )
      : Promise.resolve(NO_REPLY);
  const reply = useLoader(ask, NO_REPLY, [key]).data;

  const estimate = useMemo(
    () => (asks ? estimateSaleTotals(cart, payments, requestedChange, settings) : null),
    [asks, cart, payments, requestedChange, settings],
  );

  if (!asks) return NOTHING_TO_PRICE;
  if (reply.key === key) return { preview: reply.totals, pending: false, error: reply.error };
  if (estimate) return { preview: estimate.totals, pending: true, error: estimate.error ?? '' };
  return { preview: reply.totals, pending: true, error: reply.error };
}
