import { describe, expect, it } from 'vitest';
import { addVariant, cartItems, changeQty, itemCount, list1Subtotal, list2Subtotal, type Cart } from './cart';
import { product, variant } from './testProducts';

const shirt = product({ id: 1, price_list1_usd: 10, price_list2_usd: 8, variants: [variant({ id: 11, stock: 2 }), variant({ id: 12, stock: 0 })] });
const bag = product({ id: 2, price_list1_usd: 30, variants: [variant({ id: 21, stock: 5 })] });

describe('cart', () => {
  it('adds a new line at the end, then +1 up to the stock, never a second line for the variant', () => {
    let cart: Cart = [];
    cart = addVariant(cart, bag, bag.variants[0]);
    cart = addVariant(cart, shirt, shirt.variants[0]);
    cart = addVariant(cart, shirt, shirt.variants[0]);
    expect(cart.map((l) => [l.variant.id, l.qty])).toEqual([
      [21, 1],
      [11, 2],
    ]);
    const full = addVariant(cart, shirt, shirt.variants[0]);
    expect(full).toBe(cart); // at the stock nothing changes
  });

  it.each([
    ['a variant without stock', shirt.variants[1]],
    ['a variant not saved yet', { ...shirt.variants[0], id: null }],
  ])('adds nothing for %s', (_name, v) => {
    expect(addVariant([], shirt, v)).toEqual([]);
  });

  it.each([
    ['+ below the stock', 1, +1, 2],
    ['+ at the stock', 2, +1, 2],
    ['− above 1', 2, -1, 1],
    ['− at 1 removes', 1, -1, null],
    ['× removes', 2, -2, null],
  ])('changes a quantity: %s', (_name, start, delta, expected) => {
    const cart: Cart = [{ product: shirt, variant: shirt.variants[0], qty: start }];
    const next = changeQty(cart, 11, delta);
    expect(next[0]?.qty ?? null).toBe(expected);
  });

  it('sums list-1 and list-2 prices (list 1 where there is no list 2) and the item count, and sends one line per variant', () => {
    const cart: Cart = [
      { product: shirt, variant: shirt.variants[0], qty: 2 },
      { product: bag, variant: bag.variants[0], qty: 1 },
    ];
    expect(list1Subtotal(cart)).toBe(50);
    expect(list2Subtotal(cart)).toBe(46);
    expect(itemCount(cart)).toBe(3);
    expect(cartItems(cart)).toEqual([
      { variant_id: 11, qty: 2 },
      { variant_id: 21, qty: 1 },
    ]);
  });
});
