import { describe, expect, it } from 'vitest';
import type { ProductWithVariantsDto } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import {
  addSizeRow,
  baseSku,
  categoryOptions,
  fallbackSku,
  newProductRecord,
  opensInVariantMode,
  turnVariantModeOff,
  turnVariantModeOn,
  typedBarcodes,
} from './productRecord';

const skus = (r: ProductWithVariantsDto) => r.variants.map((v) => v.sku);
const fresh = (sku: string) => newProductRecord(sku, []);

describe('baseSku', () => {
  it.each([
    ['SKU-0005', 'SKU-0005'],
    ['SKU-0005-2', 'SKU-0005'],
    ['CAM-001', 'CAM'],
    ['CAM-001-3', 'CAM-001'],
    ['ABC123', 'ABC123'],
    ['', ''],
  ])('%s → %s', (sku, base) => expect(baseSku(sku)).toBe(base));
});

describe('a new record', () => {
  it('starts in the first category (or General) with one empty variant of stock 0 and min 2', () => {
    const r = newProductRecord('SKU-0009', ['Blusas', 'Jeans']);
    expect(r).toMatchObject({ id: null, category: 'Blusas', cost_usd: 0, price_list1_usd: 0, price_list2_usd: null });
    expect(r).toMatchObject({ wholesale_mode: 'none', wholesale_min_qty: 3, wholesale_price1_usd: 0, wholesale_price2_usd: null, active: true });
    expect(r.variants).toEqual([{ id: null, sku: 'SKU-0009', barcode: '', size: '', color: '', stock: 0, min_stock: 2 }]);
    expect(newProductRecord('X', []).category).toBe('General');
  });

  it('takes the page\'s own SKU from the largest loaded id when the core gives none', () => {
    expect(fallbackSku([])).toBe('SKU-0001');
    expect(fallbackSku([product({ id: 3, variants: [] }), product({ id: 7, variants: [] })])).toBe('SKU-0008');
    expect(fallbackSku([product({ id: 12345, variants: [] })])).toBe('SKU-12346');
  });
});

describe('variant mode and SKUs', () => {
  it('SKU-0005 becomes SKU-0005-1, a new size SKU-0005-2 with stock 5, and back to SKU-0005', () => {
    const on = turnVariantModeOn(fresh('SKU-0005'));
    expect(skus(on)).toEqual(['SKU-0005-1']);
    const two = addSizeRow(on);
    expect(skus(two)).toEqual(['SKU-0005-1', 'SKU-0005-2']);
    expect(two.variants[1]).toMatchObject({ id: null, stock: 5, min_stock: 2, size: '', color: '', barcode: '' });
    expect(skus(turnVariantModeOff(two))).toEqual(['SKU-0005']);
  });

  it.each([
    ['CAM-001', ['CAM-001'], ['CAM-001', 'CAM-2']],
    ['ABC123', ['ABC123-1'], ['ABC123-1', 'ABC123-2']],
    ['', ['SKU-0001-1'], ['SKU-0001-1', 'SKU-0001-2']],
  ])('a SKU %j turns into %j, then a size row gives %j', (sku, on, added) => {
    const r = turnVariantModeOn(fresh(sku));
    expect(skus(r)).toEqual(on);
    expect(skus(addSizeRow(r))).toEqual(added);
  });

  it('with several variants, turning the mode on changes nothing; off with one variant changes nothing', () => {
    const many = addSizeRow(addSizeRow(turnVariantModeOn(fresh('SKU-0002'))));
    expect(turnVariantModeOn(many)).toBe(many);
    const one = fresh('SKU-0002');
    expect(turnVariantModeOff(one)).toBe(one);
  });
});

describe('opening a saved product', () => {
  it.each([
    ['one variant of size M', [variant({ id: 1, size: 'M', color: 'Estándar' })], true],
    ['one plain variant "Única"/"Unico"', [variant({ id: 1, size: 'Única', color: 'Unico' })], false],
    ['one plain variant "Unica"/"Estándar"', [variant({ id: 1, size: 'Unica', color: 'Estándar' })], false],
    ['one variant with a colour', [variant({ id: 1, size: '', color: 'Rojo' })], true],
    ['two plain variants', [variant({ id: 1, size: '', color: '' }), variant({ id: 2, size: '', color: '' })], true],
  ])('%s opens in variant mode: %s', (_, variants, expected) => {
    expect(opensInVariantMode(product({ id: 1, variants }))).toBe(expected);
  });
});

describe('form helpers', () => {
  it('collects the typed codes, trimmed, without blanks', () => {
    const r = product({
      id: null,
      variants: [variant({ id: 1, barcode: ' 7591234567890 ' }), variant({ id: 2, barcode: '' }), variant({ id: 3, barcode: null })],
    });
    expect(typedBarcodes(r)).toEqual(['7591234567890']);
  });

  it('offers the record\'s own category last when the store does not have it (any case)', () => {
    expect(categoryOptions(['Blusas', 'Jeans'], 'Zapatos')).toEqual(['Blusas', 'Jeans', 'Zapatos']);
    expect(categoryOptions(['Blusas', 'Jeans'], 'jeans')).toEqual(['Blusas', 'Jeans']);
    expect(categoryOptions(['Blusas'], '')).toEqual(['Blusas']);
  });
});
