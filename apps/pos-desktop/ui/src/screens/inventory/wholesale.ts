// Wholesale prices per product: the values a row shows (its pending edit or
// what is stored), which products the filters leave visible, the record sent
// when one row is saved, and the batch rule that prices a whole filtered set
// from the retail price, a minimum quantity and a discount.

import type { ProductWithVariantsDto, WholesaleMode } from '../../lib/types';
import { matchesNeedle, searchHaystack, searchNeedle } from '../counter/catalogue';

export interface WholesaleEdit {
  mode: WholesaleMode;
  minQty: number;
  price1: number;
  price2: number;
}

export type StatusFilter = 'all' | 'active' | 'none';
export type RuleMode = 'unit' | 'pack';

export interface WholesaleDraft {
  /** Pending row edits by product id. */
  pending: ReadonlyMap<number, WholesaleEdit>;
  search: string;
  category: string;
  status: StatusFilter;
  ruleMode: RuleMode;
  ruleN: number;
  ruleDiscount: number;
}

export const ALL = 'all';

export const EMPTY_WHOLESALE: WholesaleDraft = {
  pending: new Map(),
  search: '',
  category: ALL,
  status: 'all',
  ruleMode: 'unit',
  ruleN: 3,
  ruleDiscount: 15,
};

export const NO_FILTERED = 'No hay productos filtrados para aplicar la regla.';
export const BAD_RULE = 'Cantidad mínima debe ser ≥ 2 y descuento entre 0% y 94%.';
export const BAD_ROW = (name: string) => `Indica cantidad mínima (≥ 2) y precio mayor válido para "${name}".`;

const storedMode = (p: ProductWithVariantsDto): WholesaleMode =>
  p.wholesale_mode === 'unit' || p.wholesale_mode === 'pack' ? p.wholesale_mode : 'none';

export const hasWholesale = (p: ProductWithVariantsDto): boolean => storedMode(p) !== 'none';

export function effectiveEdit(p: ProductWithVariantsDto, pending: ReadonlyMap<number, WholesaleEdit>): WholesaleEdit {
  const edit = p.id !== null ? pending.get(p.id) : undefined;
  if (edit) return edit;
  return {
    mode: storedMode(p),
    minQty: p.wholesale_min_qty || 3,
    price1: p.wholesale_price1_usd || 0,
    price2: p.wholesale_price2_usd || 0,
  };
}

/** What the text filter looks in: the name, the category and every variant's SKU, lower-cased. */
export const wholesaleSearchKey = (p: ProductWithVariantsDto): string =>
  searchHaystack([p.name, p.category, ...p.variants.map((v) => v.sku)]);

/**
 * The products left by the category, status and text filters, in list order.
 * `keys` are the products' `wholesaleSearchKey`s, made once per load by a
 * caller that filters on every keystroke.
 */
export function visibleProducts(
  products: readonly ProductWithVariantsDto[],
  draft: Pick<WholesaleDraft, 'search' | 'category' | 'status'>,
  keys: readonly string[] = products.map(wholesaleSearchKey),
): ProductWithVariantsDto[] {
  const needle = searchNeedle(draft.search);
  return products.filter((p, i) => {
    if (draft.category !== ALL && p.category !== draft.category) return false;
    if (draft.status === 'active' && !hasWholesale(p)) return false;
    if (draft.status === 'none' && hasWholesale(p)) return false;
    return matchesNeedle(keys[i], needle);
  });
}

/** The record saved for one row, or the page's message when the row is incomplete. */
export function rowRecord(
  p: ProductWithVariantsDto,
  edit: WholesaleEdit,
  dualPrice: boolean,
): { record: ProductWithVariantsDto } | { error: string } {
  const none = edit.mode === 'none';
  if (!none && (edit.minQty < 2 || !(edit.price1 > 0))) return { error: BAD_ROW(p.name) };
  return {
    record: {
      ...p,
      wholesale_mode: edit.mode,
      wholesale_min_qty: none ? null : edit.minQty,
      wholesale_price1_usd: none ? null : edit.price1,
      wholesale_price2_usd: none || !dualPrice || !(edit.price2 > 0) ? null : edit.price2,
    },
  };
}

/**
 * x written with two decimals and read back: the two-decimal number nearest
 * to the exact binary value of x, the larger one on a tie (2.125 → 2.13).
 * toFixed does exactly that for the non-negative prices it is used on.
 */
export const round2f = (x: number): number => Number(x.toFixed(2));

export function checkRule(n: number, discount: number): string | null {
  if (!(n >= 2) || !(discount >= 0) || discount >= 95) return BAD_RULE;
  return null;
}

/** The record the batch rule saves for one product. */
export function ruleRecord(
  p: ProductWithVariantsDto,
  mode: RuleMode,
  n: number,
  discount: number,
  dualPrice: boolean,
): ProductWithVariantsDto {
  const factor = 1 - discount / 100;
  const unit1 = round2f(p.price_list1_usd * factor);
  const price1 = mode === 'pack' ? round2f(unit1 * n) : unit1;
  const list2 = p.price_list2_usd ?? 0;
  const unit2 = list2 > 0 ? round2f(list2 * factor) : null;
  const price2 = unit2 === null ? null : mode === 'pack' ? round2f(unit2 * n) : unit2;
  return {
    ...p,
    wholesale_mode: mode,
    wholesale_min_qty: n,
    wholesale_price1_usd: price1,
    wholesale_price2_usd: dualPrice ? price2 : null,
  };
}
