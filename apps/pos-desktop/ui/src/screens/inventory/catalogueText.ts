// The texts of a product's row in the catalogue: its retail prices, with the
// list-2 price when the store sells at two prices, and its wholesale rule.

import { formatUsd } from '../../lib/format';
import type { ProductWithVariantsDto } from '../../lib/types';

export function detailLine(p: ProductWithVariantsDto): string {
  return `${p.category} · ${p.brand || 'Sin marca'} · Costo ${formatUsd(p.cost_usd)}`;
}

/** The list-1 price ("$25,00 BCV" with two prices) and, with two prices, the list-2 line ("/ $20,00 Divisas"). */
export function retailPrices(p: ProductWithVariantsDto, dualPrice: boolean): { list1: string; list2: string | null } {
  const list1 = `${formatUsd(p.price_list1_usd)}${dualPrice ? ' BCV' : ''}`;
  const hasList2 = dualPrice && p.price_list2_usd !== null && p.price_list2_usd !== undefined;
  return { list1, list2: hasList2 ? `/ ${formatUsd(p.price_list2_usd)} Divisas` : null };
}

/** "Mayor (Desde 3 c/u): $11,00 BCV · $9,00 Div", or null when the product has no wholesale rule. */
export function wholesaleLine(p: ProductWithVariantsDto, dualPrice: boolean): string | null {
  if (p.wholesale_mode !== 'unit' && p.wholesale_mode !== 'pack') return null;
  if (!p.wholesale_min_qty || !p.wholesale_price1_usd) return null;
  const n = p.wholesale_min_qty;
  const kind = p.wholesale_mode === 'pack' ? `Combo ${n}x` : `Desde ${n} c/u`;
  let text = `Mayor (${kind}): ${formatUsd(p.wholesale_price1_usd)}`;
  if (dualPrice) {
    text += ' BCV';
    if (p.wholesale_price2_usd) text += ` · ${formatUsd(p.wholesale_price2_usd)} Div`;
  }
  return text;
}
