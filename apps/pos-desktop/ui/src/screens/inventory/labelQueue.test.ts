import { describe, expect, it } from 'vitest';
import type { MerchandiseBatchDto } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import {
  EMPTY_LABELS,
  missingBarcodes,
  printRequest,
  queueFromBatch,
  queueProduct,
  queueVariant,
  readLabelQty,
  renewCodes,
  totalLabels,
} from './labelQueue';

const JEAN = product({
  id: 1,
  name: 'Jean',
  price_list1_usd: 25,
  variants: [
    variant({ id: 11, sku: 'J-28', barcode: ' 7591234567890 ', size: '28', color: 'Azul', stock: 800 }),
    variant({ id: 12, sku: 'J-30', barcode: null, size: '30', color: 'Azul', stock: 0 }),
  ],
});
const OLD = product({ id: 2, name: 'Viejo', active: false, variants: [variant({ id: 21, barcode: '' })] });

const batch = (skus: [string, number][]): MerchandiseBatchDto => ({
  batch_key: 'b1',
  local_date: '2025-03-07',
  local_time: '10:00',
  created_at: '',
  note: '',
  user_name: 'Ana',
  total_units: 0,
  items_count: skus.length,
  items: skus.map(([sku, qty], i) => ({ movement_id: i, product_name: 'Jean', sku, size: '', color: '', qty_added: qty, current_stock: 0 })),
});

describe('filling the queue', () => {
  it('queues a product with one label per unit in stock (at least 1), using the barcode or the SKU', () => {
    const q = queueProduct([], JEAN);
    expect(q.map((i) => [i.variantId, i.code, i.qty, i.priceUsd])).toEqual([
      [11, '7591234567890', 800, 25],
      [12, 'J-30', 1, 25],
    ]);
    expect(totalLabels(q)).toBe(801);
    expect(queueProduct(q, JEAN).map((i) => i.qty)).toEqual([1600, 2]);
  });

  it('adds to a queued variant, rounds the count and asks for at least one; leaves out unsaved variants', () => {
    let q = queueVariant([], JEAN, JEAN.variants[1], 1);
    q = queueVariant(q, JEAN, JEAN.variants[1], 2.4);
    q = queueVariant(q, JEAN, JEAN.variants[1], 0);
    expect(q).toHaveLength(1);
    expect(q[0].qty).toBe(4);
    expect(queueVariant(q, JEAN, { ...JEAN.variants[0], id: null }, 3)).toEqual(q);
  });

  it('takes a batch as a new queue by SKU, or nothing when none of its SKUs is left', () => {
    expect(queueFromBatch([OLD, JEAN], batch([['J-30', 6], ['GONE', 2], ['J-28', 0]]))?.map((i) => [i.variantId, i.qty])).toEqual([
      [12, 6],
      [11, 1],
    ]);
    expect(queueFromBatch([JEAN], batch([['GONE', 2]]))).toBeNull();
  });
});

it.each([
  ['7', 7],
  ['', 1],
  ['abc', 1],
  ['0', 1],
  ['501', 500],
  ['9999', 500],
])('a typed label count %j reads %d', (text, n) => expect(readLabelQty(text)).toBe(n));

describe('printing', () => {
  it('sends the items with labels, in order, with the two flags; nothing when no item asks for one', () => {
    const queue = queueProduct([], JEAN).map((i) => (i.variantId === 12 ? { ...i, qty: 0 } : i));
    expect(printRequest({ ...EMPTY_LABELS, queue, includePrice: true }, 'carta')).toEqual({
      items: [{ variant_id: 11, qty: 800 }],
      format: 'carta',
      include_price: true,
      include_store_name: true,
    });
    expect(printRequest({ ...EMPTY_LABELS, queue: queue.map((i) => ({ ...i, qty: 0 })) }, 'thermal_pdf')).toBeNull();
  });

  it('counts the saved variants of active products without a code, and renews the queued codes', () => {
    expect(missingBarcodes([JEAN, OLD])).toBe(1);
    const queue = queueProduct([], JEAN);
    const coded = { ...JEAN, variants: JEAN.variants.map((v) => (v.id === 12 ? { ...v, barcode: '2000000000015' } : v)) };
    expect(renewCodes(queue, [coded]).map((i) => i.code)).toEqual(['7591234567890', '2000000000015']);
  });
});
