import { describe, expect, it } from 'vitest';
import { product } from '../counter/testProducts';
import { detailLine, retailPrices, wholesaleLine } from './catalogueText';

const base = product({ id: 1, category: 'Jeans', brand: '', cost_usd: 8, price_list1_usd: 25, price_list2_usd: 20, variants: [] });

it('says the category, the brand or "Sin marca", and the cost', () => {
  expect(detailLine(base)).toBe('Jeans · Sin marca · Costo $8,00');
  expect(detailLine({ ...base, brand: 'Carbu' })).toBe('Jeans · Carbu · Costo $8,00');
});

it.each([
  [true, 20, { list1: '$25,00 BCV', list2: '/ $20,00 Divisas' }],
  [true, null, { list1: '$25,00 BCV', list2: null }],
  [false, 20, { list1: '$25,00', list2: null }],
])('retail prices with two prices %s and list 2 %j', (dual, list2, expected) => {
  expect(retailPrices({ ...base, price_list2_usd: list2 }, dual)).toEqual(expected);
});

describe('the wholesale line', () => {
  it.each([
    ['unit', 3, 11, 9, true, 'Mayor (Desde 3 c/u): $11,00 BCV · $9,00 Div'],
    ['unit', 3, 11, 9, false, 'Mayor (Desde 3 c/u): $11,00'],
    ['pack', 3, 35, null, true, 'Mayor (Combo 3x): $35,00 BCV'],
    ['pack', 3, 35, 0, true, 'Mayor (Combo 3x): $35,00 BCV'],
    ['none', 3, 35, 25, true, null],
    ['unit', null, 11, null, false, null],
    ['unit', 3, 0, null, false, null],
  ] as const)('%s, N %j, prices %j / %j, two prices %s: %j', (mode, n, p1, p2, dual, text) => {
    const p = { ...base, wholesale_mode: mode, wholesale_min_qty: n, wholesale_price1_usd: p1, wholesale_price2_usd: p2 };
    expect(wholesaleLine(p, dual)).toBe(text);
  });
});
