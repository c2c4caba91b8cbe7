// The three lists the counter loads together on display and after every
// sale: the products, the category names and the sellers who can earn a
// commission on a sale.

import { listCategories, listProductsWithVariants, listUsersPublic } from '../../lib/commands';
import type { ProductWithVariantsDto, PublicUserSummary } from '../../lib/types';

export interface CounterLists {
  products: ProductWithVariantsDto[];
  categories: string[];
  sellers: PublicUserSummary[];
}

/** The shell's box holding the counter's last loaded lists (null before the first load). */
export interface CounterListsCache {
  current: CounterLists | null;
}

export const EMPTY_LISTS: CounterLists = { products: [], categories: [], sellers: [] };

/** Active sellers, and anyone else who earns a commission. */
export const isSeller = (u: PublicUserSummary): boolean => u.active && (u.role === 'seller' || u.commission_pct > 0);

export async function loadCounterLists(): Promise<CounterLists> {
  const [products, categories, users] = await Promise.all([listProductsWithVariants(), listCategories(), listUsersPublic()]);
  return {
    products: products ?? [],
    categories: (categories ?? []).map((c) => c.name),
    sellers: (users ?? []).filter(isSeller),
  };
}
