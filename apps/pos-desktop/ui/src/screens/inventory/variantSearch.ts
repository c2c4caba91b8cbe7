// Finding saved variants in the loaded catalogue, as the merchandise entry
// and the label queue do: a text is a hit when the product's name, category
// or brand, or the variant's SKU, barcode, size or colour contains it. The
// index is built once per load, so a keystroke over 50,000 variants is one
// pass over short strings, stopping as soon as enough hits are found.

import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';

export interface VariantHit {
  product: ProductWithVariantsDto;
  variant: ProductVariantDto;
}

export interface VariantIndex {
  /** Every variant with an id, in product order, then variant order. */
  hits: readonly VariantHit[];
  /** Per hit: the lower-cased searchable fields, kept apart by a separator. */
  haystacks: readonly string[];
  /** Lower-cased SKU or barcode → position in `hits` of the first variant carrying it. */
  codes: ReadonlyMap<string, number>;
}

// Fields are joined apart so that a query never matches across two of them.
const SEP = '\u0001';

export const SEARCH_LIMIT = 60;

export const EMPTY_INDEX: VariantIndex = { hits: [], haystacks: [], codes: new Map() };

export function buildVariantIndex(products: readonly ProductWithVariantsDto[]): VariantIndex {
  const hits: VariantHit[] = [];
  const haystacks: string[] = [];
  const codes = new Map<string, number>();
  for (const product of products) {
    const productText = [product.name, product.category, product.brand].join(SEP);
    for (const variant of product.variants) {
      if (variant.id === null || variant.id === undefined) continue;
      const position = hits.length;
      hits.push({ product, variant });
      haystacks.push(
        [productText, variant.sku, variant.barcode ?? '', variant.size, variant.color].join(SEP).toLowerCase(),
      );
      for (const code of [variant.sku, variant.barcode ?? '']) {
        const key = code.toLowerCase();
        if (key && !codes.has(key)) codes.set(key, position);
      }
    }
  }
  return { hits, haystacks, codes };
}

/** The hits of a query in catalogue order, at most `limit`; a blank query hits every variant. */
export function searchVariants(index: VariantIndex, query: string, limit = Infinity): VariantHit[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return index.hits.slice(0, limit);
  const out: VariantHit[] = [];
  const { hits, haystacks } = index;
  for (let i = 0; i < hits.length && out.length < limit; i++) {
    if (haystacks[i].includes(needle)) out.push(hits[i]);
  }
  return out;
}

/**
 * What Enter in a search box picks: the first variant whose SKU or barcode
 * is the text (any case), else the only hit when there is exactly one.
 */
export function pickOnEnter(index: VariantIndex, query: string): VariantHit | null {
  const needle = query.trim().toLowerCase();
  if (!needle) return null;
  const exact = index.codes.get(needle);
  if (exact !== undefined) return index.hits[exact];
  const two = searchVariants(index, needle, 2);
  return two.length === 1 ? two[0] : null;
}

/** "M / Negro"; the empty parts left out; "Única" when both are empty. */
export function variantLabel(variant: ProductVariantDto): string {
  const parts = [variant.size, variant.color].filter((p) => p !== '');
  return parts.length ? parts.join(' / ') : 'Única';
}
