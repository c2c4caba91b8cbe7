// The three lists the counter loads together on display and after every
// sale: the products, the category names and the sellers who can earn a
// commission on a sale. The catalogue's search index is built with them, so
// the lists kept by the shell between visits draw again without rebuilding it.

import { listCategories, listProductsWithVariants, listUsersPublic } from '../../lib/commands';
import type { ProductWithVariantsDto, PublicUserSummary } from '../../lib/types';
import { buildCatalogueIndex, type CatalogueIndex } from './catalogue';

export interface CounterLists {
  products: ProductWithVariantsDto[];
  categories: string[];
  sellers: PublicUserSummary[];
  /** The active products with their search texts and codes. */
  index: CatalogueIndex;
}

/** The shell's box holding the counter's last loaded lists (null before the first load). */
export interface CounterListsCache {
  current: CounterLists | null;
}

export const EMPTY_LISTS: CounterLists = { products: [], categories: [], sellers: [], index: buildCatalogueIndex([]) };

/** Active sellers, and anyone else who earns a commission. */
export const isSeller = (u: PublicUserSummary): boolean => u.active && (u.role === 'seller' || u.commission_pct > 0);

export async function loadCounterLists(): Promise<CounterLists> {
  const [products, categories, users] = await Promise.all([listProductsWithVariants(), listCategories(), listUsersPublic()]);
  return {
    products: products ?? [],
    categories: (categories ?? []).map((c) => c.name),
    sellers: (users ?? []).filter(isSeller),
    index: buildCatalogueIndex(products ?? []),
  };
}

/** Resolves once the page has drawn the next frame, so work started after it never delays that frame. */
export const afterNextPaint = (): Promise<void> =>
  new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
