// The catalogue as the counter reads it: active products in the order the
// core sent them, the category tabs, the text filter and the code lookup of
// the scanner. The index is built once per load so that filtering 50,000
// variants on every keystroke and finding a scanned code stay cheap.

import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';

export const ALL_CATEGORIES = 'Todas';
export const MAX_TABS = 10;
const GENERAL = 'General';

export interface CatalogueHit {
  product: ProductWithVariantsDto;
  variant: ProductVariantDto;
}

export interface CatalogueIndex {
  products: readonly ProductWithVariantsDto[];
  /** Per product: lower-cased name, brand and every variant's sku, barcode, size and colour. */
  haystacks: readonly string[];
  /** Lower-cased barcode or SKU → the first variant (catalogue order) carrying it. */
  codes: ReadonlyMap<string, CatalogueHit>;
}

// Fields are kept apart so that a search never matches across two of them.
const SEP = '\u0001';

/** The text a search looks in: the fields kept apart, lower-cased. */
export const searchHaystack = (fields: readonly string[]): string => fields.join(SEP).toLowerCase();

/** What a product is found by: its name, brand and every variant's SKU, barcode, size and colour, lower-cased. */
export function productHaystack(product: ProductWithVariantsDto): string {
  const parts = [product.name, product.brand];
  for (const variant of product.variants) parts.push(variant.sku, variant.barcode ?? '', variant.size, variant.color);
  return searchHaystack(parts);
}

/** The form of a typed search that `productHaystack` texts are matched against ("" matches everything). */
export const searchNeedle = (search: string): string => search.trim().toLowerCase();

/** Whether a product's haystack holds the needle: the one matching rule of every product search. */
export const matchesNeedle = (haystack: string, needle: string): boolean => needle === '' || haystack.includes(needle);

export function buildCatalogueIndex(all: readonly ProductWithVariantsDto[]): CatalogueIndex {
  const products = all.filter((p) => p.active);
  const haystacks: string[] = [];
  const codes = new Map<string, CatalogueHit>();
  for (const product of products) {
    for (const variant of product.variants) {
      for (const code of [variant.barcode, variant.sku]) {
        if (!code) continue;
        const key = code.toLowerCase();
        if (!codes.has(key)) codes.set(key, { product, variant });
      }
    }
    haystacks.push(productHaystack(product));
  }
  return { products, haystacks, codes };
}

/** "Todas", the categories as loaded, then the products' own ones; no repeats; first 10. */
export function categoryTabs(categoryNames: readonly string[], products: readonly ProductWithVariantsDto[]): string[] {
  const tabs = [ALL_CATEGORIES];
  const seen = new Set(tabs);
  const push = (name: string) => {
    if (!seen.has(name)) {
      seen.add(name);
      tabs.push(name);
    }
  };
  categoryNames.forEach(push);
  for (const p of products) {
    push(p.category || GENERAL);
    if (tabs.length >= MAX_TABS) break;
  }
  return tabs.slice(0, MAX_TABS);
}

export const tabLabel = (tab: string): string => (tab === ALL_CATEGORIES ? 'Todo' : tab);

/** The products listed for a category and a search text, in catalogue order. */
export function filterProducts(index: CatalogueIndex, category: string, search: string): ProductWithVariantsDto[] {
  const needle = searchNeedle(search);
  const anyCategory = category === ALL_CATEGORIES;
  if (anyCategory && !needle) return index.products as ProductWithVariantsDto[];
  const out: ProductWithVariantsDto[] = [];
  const { products, haystacks } = index;
  for (let i = 0; i < products.length; i++) {
    if (!anyCategory && products[i].category !== category) continue;
    if (!matchesNeedle(haystacks[i], needle)) continue;
    out.push(products[i]);
  }
  return out;
}

/** The variant whose whole barcode or SKU is the code (any case), or null. */
export function findByCode(index: CatalogueIndex, code: string): CatalogueHit | null {
  const key = code.trim().toLowerCase();
  if (!key) return null;
  return index.codes.get(key) ?? null;
}

// ---- How a product card names its variants ----

const DEFAULT_SIZES = new Set(['única', 'unica']);
const DEFAULT_COLOURS = new Set(['estándar', 'unico']);

/** The variant of a product sold in one form: size "Única"/"Unica", colour "Estándar"/"Unico". */
export const isDefaultVariant = (v: ProductVariantDto): boolean =>
  DEFAULT_SIZES.has(v.size.toLowerCase()) && DEFAULT_COLOURS.has(v.color.toLowerCase());

/** Units on hand over all variants, a negative stock counting as 0. */
export const availableUnits = (p: ProductWithVariantsDto): number =>
  p.variants.reduce((n, v) => n + Math.max(0, v.stock), 0);

export const hasSeveralColours = (p: ProductWithVariantsDto): boolean =>
  new Set(p.variants.map((v) => v.color.toLowerCase())).size > 1;

/** "{size} · {color}" when the product comes in several colours, else "Talla {size}". */
export const cardVariantLabel = (p: ProductWithVariantsDto, v: ProductVariantDto): string =>
  hasSeveralColours(p) ? `${v.size} · ${v.color}` : `Talla ${v.size}`;

/** The suggestion list's variant button text. */
export function suggestionVariantLabel(p: ProductWithVariantsDto, v: ProductVariantDto): string {
  if (p.variants.length === 1 && isDefaultVariant(v)) return `+ Agregar (${v.stock} disp.)`;
  return `${hasSeveralColours(p) ? `${v.size} · ${v.color}` : v.size} (${v.stock})`;
}
