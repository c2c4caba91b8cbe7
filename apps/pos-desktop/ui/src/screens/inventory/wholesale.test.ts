import { describe, expect, it } from 'vitest';
import { product, variant } from '../counter/testProducts';
import { BAD_ROW, BAD_RULE, checkRule, effectiveEdit, round2f, rowRecord, ruleRecord, visibleProducts } from './wholesale';

const TEE = product({ id: 1, name: 'Franela', category: 'Franelas', price_list1_usd: 2.5, variants: [variant({ id: 11, sku: 'FR-1' })] });
const JEAN = product({
  id: 2,
  name: 'Jean',
  category: 'Pantalones',
  price_list1_usd: 25,
  price_list2_usd: 20,
  wholesale_mode: 'unit',
  wholesale_min_qty: 4,
  wholesale_price1_usd: 21,
  wholesale_price2_usd: 18,
  variants: [variant({ id: 21, sku: 'JN-30' })],
});

describe('round2f', () => {
  it.each([
    [2.125, 2.13],
    [2.5 * 0.85, 2.13],
    [2.13 * 3, 6.39],
    [1.005, 1], // 1.005 is stored a little below itself
    [0, 0],
    [10, 10],
  ])('%d → %d', (x, y) => expect(round2f(x)).toBe(y));
});

describe('the batch rule', () => {
  it.each([
    ['unit', 3, 15, false, 2.13, null],
    ['pack', 3, 15, false, 6.39, null],
  ] as const)('mode %s, N %d, discount %d on $2.50 sets %d', (mode, n, discount, dual, price1, price2) => {
    expect(ruleRecord(TEE, mode, n, discount, dual)).toMatchObject({
      wholesale_mode: mode,
      wholesale_min_qty: n,
      wholesale_price1_usd: price1,
      wholesale_price2_usd: price2,
    });
  });

  it('prices list 2 too when the store sells at two prices, and never without', () => {
    expect(ruleRecord(JEAN, 'pack', 3, 10, true)).toMatchObject({ wholesale_price1_usd: 67.5, wholesale_price2_usd: 54 });
    expect(ruleRecord(JEAN, 'unit', 3, 10, false)).toMatchObject({ wholesale_price1_usd: 22.5, wholesale_price2_usd: null });
    expect(ruleRecord(TEE, 'unit', 3, 10, true).wholesale_price2_usd).toBeNull();
  });

  it.each([
    [3, 94, null],
    [2, 0, null],
    [3, 95, BAD_RULE],
    [1, 15, BAD_RULE],
    [3, -1, BAD_RULE],
    [Number.NaN, 15, BAD_RULE],
  ])('N %d with discount %d: %j', (n, discount, refusal) => expect(checkRule(n, discount)).toBe(refusal));
});

describe('one row', () => {
  it('shows the pending edit, else the stored rule with 3 and 0 for what is unset', () => {
    expect(effectiveEdit(TEE, new Map())).toEqual({ mode: 'none', minQty: 3, price1: 0, price2: 0 });
    expect(effectiveEdit(JEAN, new Map())).toEqual({ mode: 'unit', minQty: 4, price1: 21, price2: 18 });
    const pending = new Map([[2, { mode: 'pack' as const, minQty: 2, price1: 40, price2: 0 }]]);
    expect(effectiveEdit(JEAN, pending)).toEqual(pending.get(2));
  });

  it('sends nulls for "none", drops price 2 without two prices or at 0, and refuses an incomplete rule', () => {
    expect(rowRecord(JEAN, { mode: 'none', minQty: 4, price1: 21, price2: 18 }, true)).toMatchObject({
      record: { wholesale_mode: 'none', wholesale_min_qty: null, wholesale_price1_usd: null, wholesale_price2_usd: null },
    });
    expect(rowRecord(JEAN, { mode: 'unit', minQty: 3, price1: 21, price2: 18 }, false)).toMatchObject({
      record: { wholesale_min_qty: 3, wholesale_price1_usd: 21, wholesale_price2_usd: null },
    });
    expect(rowRecord(JEAN, { mode: 'unit', minQty: 3, price1: 21, price2: 0 }, true)).toMatchObject({
      record: { wholesale_price2_usd: null },
    });
    expect(rowRecord(JEAN, { mode: 'pack', minQty: 1, price1: 21, price2: 0 }, true)).toEqual({ error: BAD_ROW('Jean') });
    expect(rowRecord(JEAN, { mode: 'unit', minQty: 3, price1: 0, price2: 0 }, true)).toEqual({ error: BAD_ROW('Jean') });
  });
});

describe('visible products', () => {
  it.each([
    [{ search: '', category: 'all', status: 'all' }, [1, 2]],
    [{ search: '', category: 'Pantalones', status: 'all' }, [2]],
    [{ search: '', category: 'all', status: 'active' }, [2]],
    [{ search: '', category: 'all', status: 'none' }, [1]],
    [{ search: ' fr-1 ', category: 'all', status: 'all' }, [1]],
    [{ search: 'PANTA', category: 'all', status: 'all' }, [2]],
    [{ search: 'jean', category: 'Franelas', status: 'all' }, []],
  ] as const)('%j leaves %j', (filters, ids) => {
    expect(visibleProducts([TEE, JEAN], filters).map((p) => p.id)).toEqual(ids);
  });
});
