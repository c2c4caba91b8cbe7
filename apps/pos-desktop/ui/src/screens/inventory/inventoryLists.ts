// The lists every inventory subtab works from, and the subtabs themselves.
// The four main lists load together; the layaways come after them (see
// InventoryScreen's reload).

import { getKardex, listCategories, listProductsWithVariants, listRecentSales } from '../../lib/commands';
import type { CategoryDto, KardexEntryDto, LayawayDto, ProductWithVariantsDto, SaleSummaryDto } from '../../lib/types';

export type SubtabId = 'catalog' | 'restock' | 'wholesale' | 'labels' | 'categories' | 'exchanges' | 'layaways' | 'kardex';

export const SUBTABS: readonly { id: SubtabId; label: string }[] = [
  { id: 'catalog', label: 'Catálogo' },
  { id: 'restock', label: 'Ingreso de Mercancía' },
  { id: 'wholesale', label: 'Precios al Mayor' },
  { id: 'labels', label: 'Etiquetas' },
  { id: 'categories', label: 'Categorías' },
  { id: 'exchanges', label: 'Cambios de Talla' },
  { id: 'layaways', label: 'Apartados / Abonos' },
  { id: 'kardex', label: 'Kardex' },
];

/** The subtabs the shell knows about and may ask for. */
export type ShellSubtab = 'catalog' | 'restock';
export const isShellSubtab = (s: string | undefined): s is ShellSubtab => s === 'catalog' || s === 'restock';

export const KARDEX_LIMIT = 250;
export const RECENT_SALES_LIMIT = 30;

export interface InventoryLists {
  products: ProductWithVariantsDto[];
  categories: CategoryDto[];
  kardex: KardexEntryDto[];
  sales: SaleSummaryDto[];
  layaways: LayawayDto[];
}

export const EMPTY_LISTS: InventoryLists = { products: [], categories: [], kardex: [], sales: [], layaways: [] };

export type MainLists = Omit<InventoryLists, 'layaways'>;

export async function loadMainLists(): Promise<MainLists> {
  const [products, categories, kardex, sales] = await Promise.all([
    listProductsWithVariants(),
    listCategories(),
    getKardex(KARDEX_LIMIT),
    listRecentSales(RECENT_SALES_LIMIT),
  ]);
  return {
    products: withLoadedStock(products ?? []),
    categories: categories ?? [],
    kardex: kardex ?? [],
    sales: sales ?? [],
  };
}

/**
 * Each saved variant remembers the stock it was loaded with, and every save
 * made from these records (the editor, a wholesale row, the batch rule)
 * sends it beside the stock: the core then moves the stock only by what the
 * form changed, so a sale made on another register meanwhile stays counted.
 */
export const withLoadedStock = (products: ProductWithVariantsDto[]): ProductWithVariantsDto[] =>
  products.map((p) => ({
    ...p,
    variants: p.variants.map((v) => (v.id === null ? v : { ...v, loaded_stock: v.stock })),
  }));

/** Categories kept in name order, as the core lists them, after one is added in the page. */
export const withCategory = (list: readonly CategoryDto[], added: CategoryDto): CategoryDto[] =>
  [...list.filter((c) => c.id !== added.id), added].sort((a, b) => a.name.localeCompare(b.name, 'es'));
