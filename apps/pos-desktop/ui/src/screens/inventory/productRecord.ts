// The product record the editor edits and sends: how a new one starts, how
// an edited one opens (simple or with sizes and colours), and the SKU rules
// that keep a product's variant codes in one family when the user switches
// between one variant and several. Pure functions; the core fills whatever
// is left blank (size, colour, SKU, barcode) when the record is saved.

import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';

export const FIRST_SKU = 'SKU-0001';
export const DEFAULT_CATEGORY = 'General';
const AUTO_SKU = /^SKU-\d+$/;
const TRAILING_NUMBER = /-\d+$/;

/** An automatic SKU stays whole; any other loses one trailing "-digits" group. */
export function baseSku(sku: string): string {
  if (AUTO_SKU.test(sku)) return sku;
  return sku.replace(TRAILING_NUMBER, '');
}

/** The page's own SKU when the core cannot give one: the largest loaded id plus 1, four digits at least. */
export function fallbackSku(products: readonly ProductWithVariantsDto[]): string {
  const top = products.reduce((max, p) => Math.max(max, p.id ?? 0), 0);
  return `SKU-${String(top + 1).padStart(4, '0')}`;
}

export function newProductRecord(sku: string, categoryNames: readonly string[]): ProductWithVariantsDto {
  return {
    id: null,
    name: '',
    category: categoryNames[0] ?? DEFAULT_CATEGORY,
    brand: '',
    cost_usd: 0,
    price_list1_usd: 0,
    price_list2_usd: null,
    wholesale_mode: 'none',
    wholesale_min_qty: 3,
    wholesale_price1_usd: 0,
    wholesale_price2_usd: null,
    active: true,
    variants: [{ id: null, sku, barcode: '', size: '', color: '', stock: 0, min_stock: 2 }],
  };
}

const PLAIN_SIZES = new Set(['', 'Única', 'Unica']);
const PLAIN_COLOURS = new Set(['', 'Estándar', 'Unico']);

/** A saved product opens with sizes and colours when it has several variants or a real size or colour. */
export function opensInVariantMode(product: ProductWithVariantsDto): boolean {
  if (product.variants.length > 1) return true;
  return product.variants.some((v) => !PLAIN_SIZES.has(v.size) || !PLAIN_COLOURS.has(v.color));
}

/** Variant mode on: a single variant takes the family's first number ("SKU-0005" → "SKU-0005-1"). */
export function turnVariantModeOn(record: ProductWithVariantsDto): ProductWithVariantsDto {
  if (record.variants.length !== 1) return record;
  const [only] = record.variants;
  const sku = only.sku || FIRST_SKU;
  const keep = sku.includes('-') && !sku.startsWith('SKU-');
  return { ...record, variants: [{ ...only, sku: keep ? sku : `${baseSku(sku)}-1` }] };
}

/** Variant mode off: only the first variant stays in the record, under the family's base SKU. */
export function turnVariantModeOff(record: ProductWithVariantsDto): ProductWithVariantsDto {
  if (record.variants.length <= 1) return record;
  const [first] = record.variants;
  return { ...record, variants: [{ ...first, sku: baseSku(first.sku) }] };
}

/** "+ Agregar Talla": the next number of the family, stock 5. */
export function addSizeRow(record: ProductWithVariantsDto): ProductWithVariantsDto {
  const base = baseSku(record.variants[0]?.sku || FIRST_SKU);
  const row: ProductVariantDto = {
    id: null,
    sku: `${base}-${record.variants.length + 1}`,
    barcode: '',
    size: '',
    color: '',
    stock: 5,
    min_stock: 2,
  };
  return { ...record, variants: [...record.variants, row] };
}

export function removeRow(record: ProductWithVariantsDto, index: number): ProductWithVariantsDto {
  if (record.variants.length <= 1) return record;
  return { ...record, variants: record.variants.filter((_, i) => i !== index) };
}

export function patchRow(
  record: ProductWithVariantsDto,
  index: number,
  patch: Partial<ProductVariantDto>,
): ProductWithVariantsDto {
  return { ...record, variants: record.variants.map((v, i) => (i === index ? { ...v, ...patch } : v)) };
}

/** The codes already typed in the form, which a generated EAN-13 must not repeat. */
export const typedBarcodes = (record: ProductWithVariantsDto): string[] =>
  record.variants.map((v) => (v.barcode ?? '').trim()).filter((code) => code !== '');

/** The category names offered: the store's, plus the record's own when it is not among them. */
export function categoryOptions(names: readonly string[], current: string): string[] {
  const known = names.some((n) => n.toLowerCase() === current.toLowerCase());
  return current !== '' && !known ? [...names, current] : [...names];
}
