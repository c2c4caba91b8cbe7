// The core's answer to a preview, reckoned on the page from the prices the
// counter already holds, so a cart change shows its total in the same frame.
// It follows the core's pricing step for step: lines grouped by product in
// ascending id, list 1 or list 2 with the pack or unit wholesale price, IGTF
// on foreign-currency payments, cents formed at the same steps and the same
// shortfall text. The core still decides: its reply replaces the estimate
// as soon as it arrives (prices or settings may have changed elsewhere), and
// nothing is charged before it has. Pure.

import type { CalculatedSaleTotals, LinePriceBreakdown, PaymentLineInput, StoreSettingsDto } from '../../lib/types';
import type { Cart, PosCartLine } from './cart';

export type PricingSettings = Pick<
  StoreSettingsDto,
  'bcv_rate' | 'binance_rate_factor' | 'enable_dual_price' | 'dual_price_rule' | 'enable_igtf' | 'igtf_percent'
>;

/** The estimated reply: totals, or the refusal's text. */
export type SaleEstimate = { totals: CalculatedSaleTotals; error: null } | { totals: null; error: string };

const MAX_TYPED_AMOUNT = 1e12;

/** Cents, halves away from zero: the core's rounding of every amount. */
export function round2(x: number): number {
  const scaled = x * 100;
  const whole = Math.round(Math.abs(scaled)) / 100;
  return scaled < 0 || Object.is(scaled, -0) ? -whole : whole;
}

const isForeign = (method: string) => method === 'efectivo_usd' || method === 'binance';

function usdEquivalent(method: string, amount: number, s: PricingSettings): number | null {
  if (method === 'efectivo_usd' || method === 'cashea_financiado') return round2(amount);
  if (method === 'binance') return round2(amount * s.binance_rate_factor);
  if (method === 'efectivo_bs' || method === 'pago_movil' || method === 'punto_venta') return round2(amount / s.bcv_rate);
  return null;
}

function groupPrice(
  qty: number,
  unit: number,
  mode: string,
  minQty: number | null,
  wholesale: number | null,
): { applied: boolean; total: number } {
  const retail = round2(unit * qty);
  if (minQty === null || wholesale === null || qty < minQty || minQty < 2 || !(wholesale > 0)) {
    return { applied: false, total: retail };
  }
  let candidate = retail;
  if (mode === 'pack') candidate = round2(unit * (qty % minQty) + wholesale * Math.floor(qty / minQty));
  else if (mode === 'unit') candidate = round2(wholesale * qty);
  return candidate < retail ? { applied: true, total: candidate } : { applied: false, total: retail };
}

function spread(lines: readonly PosCartLine[], groupTotal: number): LinePriceBreakdown[] {
  const totalQty = lines.reduce((n, l) => n + l.qty, 0);
  let acc = 0;
  return lines.map((line, i) => {
    let lineTotal: number;
    if (i + 1 < lines.length) {
      lineTotal = round2((line.qty / totalQty) * groupTotal);
      acc = round2(acc + lineTotal);
    } else {
      lineTotal = round2(groupTotal - acc);
    }
    return { variant_id: line.variant.id as number, unit_price_usd: round2(lineTotal / line.qty), line_total_usd: lineTotal };
  });
}

const refused = (error: string): SaleEstimate => ({ totals: null, error });

/**
 * What the core's preview will say for this cart and these payments, or
 * null when the page cannot tell (a line without ids, an empty cart).
 */
export function estimateSaleTotals(
  cart: Cart,
  payments: readonly PaymentLineInput[],
  requestedChangeUsd: number,
  s: PricingSettings,
): SaleEstimate | null {
  const lines = cart.filter((l) => l.variant.id !== null && l.variant.id !== undefined);
  if (lines.length === 0 || lines.some((l) => l.product.id === null)) return null;
  if (!(s.bcv_rate > 0) || !Number.isFinite(s.bcv_rate)) return refused('La tasa BCV debe ser mayor a cero.');
  if (lines.some((l) => l.qty < 1)) return refused('La cantidad de cada producto debe ser mayor a cero.');
  for (const p of payments) {
    if (p.amount_original > MAX_TYPED_AMOUNT) return refused(`El monto del pago ${p.method} supera el máximo permitido.`);
  }
  if (requestedChangeUsd > MAX_TYPED_AMOUNT) return refused('El vuelto solicitado supera el máximo permitido.');

  const groups = new Map<number, PosCartLine[]>();
  for (const line of lines) {
    const id = line.product.id as number;
    const group = groups.get(id);
    if (group) group.push(line);
    else groups.set(id, [line]);
  }

  let retail1 = 0;
  let retail2 = 0;
  let sub1 = 0;
  let sub2 = 0;
  let wholesale1 = false;
  let wholesale2 = false;
  const breakdown1: LinePriceBreakdown[] = [];
  const breakdown2: LinePriceBreakdown[] = [];
  for (const id of [...groups.keys()].sort((a, b) => a - b)) {
    const group = groups.get(id) as PosCartLine[];
    const first = group[0].product;
    const qty = group.reduce((n, l) => n + l.qty, 0);
    retail1 = round2(retail1 + round2(qty * first.price_list1_usd));
    retail2 += round2(qty * (first.price_list2_usd ?? first.price_list1_usd));

    const minQty = first.wholesale_min_qty ?? null;
    const list1 = groupPrice(qty, first.price_list1_usd, first.wholesale_mode, minQty, first.wholesale_price1_usd ?? null);
    sub1 = round2(sub1 + list1.total);
    wholesale1 ||= list1.applied;
    breakdown1.push(...spread(group, list1.total));

    const unit2 =
      first.price_list2_usd !== null && first.price_list2_usd !== undefined
        ? Math.min(first.price_list1_usd, first.price_list2_usd)
        : first.price_list1_usd;
    const wholesalePrice2 = first.wholesale_price2_usd ?? first.wholesale_price1_usd ?? null;
    const list2 = groupPrice(qty, unit2, first.wholesale_mode, minQty, wholesalePrice2);
    const total2 = Math.min(list2.total, list1.total);
    sub2 = round2(sub2 + total2);
    wholesale2 ||= list2.applied;
    breakdown2.push(...spread(group, total2));
  }

  const allForeign = payments.length > 0 && payments.every((p) => isForeign(p.method) && p.amount_original > 0);
  const useList2 = allForeign && s.enable_dual_price && s.dual_price_rule === 'all_foreign' && sub1 > sub2;
  const effective = useList2 ? sub2 : sub1;

  let paid = 0;
  let foreign = 0;
  const normalized: [PaymentLineInput, number][] = [];
  for (const p of payments) {
    if (!(p.amount_original > 0)) continue;
    const usd = usdEquivalent(p.method, p.amount_original, s);
    if (usd === null) return refused(`Método de pago desconocido: ${p.method}`);
    if (!Number.isFinite(usd)) return refused(`Monto de pago inválido: ${p.method}`);
    paid += usd;
    if (isForeign(p.method)) foreign += usd;
    normalized.push([p, usd]);
  }
  const paidUsd = round2(paid);
  const igtf = s.enable_igtf && foreign > 0 ? round2((s.igtf_percent / 100) * Math.min(foreign, effective)) : 0;
  const total = round2(effective + igtf);
  const diff = round2(paidUsd - total);
  if (diff < -0.02) {
    const missing = -diff;
    return refused(
      `Monto insuficiente: faltan $${missing.toFixed(2)} USD (Bs. ${round2(s.bcv_rate * missing).toFixed(2)}) para completar la venta.`,
    );
  }
  const overpaid = Math.max(0, diff);
  const requested = Number.isNaN(requestedChangeUsd) ? 0 : Math.max(requestedChangeUsd, 0);
  const changeUsd = round2(Math.min(requested, overpaid));
  return {
    error: null,
    totals: {
      tariff_applied: useList2 ? 'list2_foreign' : 'list1_bcv',
      retail_list1_usd: retail1,
      subtotal_list1_usd: sub1,
      subtotal_list2_usd: sub2,
      subtotal_effective_usd: effective,
      wholesale_applied: useList2 ? wholesale2 : wholesale1,
      wholesale_savings_usd: useList2
        ? wholesale2
          ? round2(Math.max(0, retail2 - sub2))
          : 0
        : wholesale1
          ? round2(Math.max(0, retail1 - sub1))
          : 0,
      discount_usd: useList2 ? round2(sub1 - sub2) : 0,
      igtf_usd: igtf,
      total_usd: total,
      total_bs: round2(s.bcv_rate * total),
      paid_usd_eq: paidUsd,
      overpaid_usd: overpaid,
      change_given_usd: changeUsd,
      change_given_bs: round2(round2(overpaid - changeUsd) * s.bcv_rate),
      line_breakdown: useList2 ? breakdown2 : breakdown1,
      normalized_payments: normalized,
    },
  };
}
