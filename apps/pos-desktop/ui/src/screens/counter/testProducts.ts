// Small catalogue records for the counter's tests.
import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';

export const variant = (v: Partial<ProductVariantDto> & { id: number }): ProductVariantDto => ({
  sku: `SKU-${v.id}`,
  barcode: null,
  size: 'M',
  color: 'Negro',
  stock: 5,
  min_stock: 0,
  ...v,
});

export const product = (
  p: Partial<ProductWithVariantsDto> & { id: number | null; variants: ProductVariantDto[] },
): ProductWithVariantsDto => ({
  name: `Producto ${p.id}`,
  category: 'Ropa',
  brand: 'Marca',
  cost_usd: 5,
  price_list1_usd: 10,
  price_list2_usd: null,
  wholesale_mode: 'none',
  wholesale_min_qty: null,
  wholesale_price1_usd: null,
  wholesale_price2_usd: null,
  active: true,
  ...p,
});
