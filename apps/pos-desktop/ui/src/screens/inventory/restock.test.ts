import { describe, expect, it } from 'vitest';
import { product, variant } from '../counter/testProducts';
import { BAD_QTY, EMPTY_ENTRY, addToRestock, costToSend, entryRequest, readQty, type RestockLine } from './restock';

const JEAN = product({ id: 1, name: 'Jean', cost_usd: 10, variants: [variant({ id: 11, sku: 'J-28', size: '28', color: 'Azul', stock: 4 })] });
const FREE = product({ id: 2, name: 'Muestra', cost_usd: 0, variants: [variant({ id: 21, size: '', color: '' })] });

const line = (patch: Partial<RestockLine>): RestockLine => ({
  variantId: 11,
  productName: 'Jean',
  variantLabel: '28 / Azul',
  sku: 'J-28',
  currentStock: 4,
  currentCostUsd: 10,
  qtyAdded: 1,
  newCostUsd: '10',
  ...patch,
});

describe('adding to the entry', () => {
  it('appends one unit with the loaded stock and cost, then counts up on the same line', () => {
    const once = addToRestock([], { product: JEAN, variant: JEAN.variants[0] });
    expect(once).toEqual([line({})]);
    expect(addToRestock(once, { product: JEAN, variant: JEAN.variants[0] })).toEqual([line({ qtyAdded: 2 })]);
    expect(addToRestock([], { product: FREE, variant: FREE.variants[0] })[0]).toMatchObject({ newCostUsd: '', variantLabel: 'Única' });
  });

  it('leaves out a product that is not saved', () => {
    const draft = product({ id: null, variants: [variant({ id: 5 })] });
    expect(addToRestock([], { product: draft, variant: draft.variants[0] })).toEqual([]);
  });
});

describe('the cost sent', () => {
  it.each([
    ['10', null],
    ['10,00005', null],
    ['', null],
    ['abc', null],
    ['-3', null],
    ['12,5', 12.5],
    ['12.5', 12.5],
    ['1.234,56', 1234.56],
    ['0', 0],
  ])('cost text %j over a loaded cost of 10 sends %j', (text, sent) => expect(costToSend(line({ newCostUsd: text }))).toBe(sent));
});

describe('the entry request', () => {
  it('refuses an empty list and a line without a quantity, naming the product', () => {
    expect(entryRequest({ search: '', note: '', lines: [] })).toEqual({ error: EMPTY_ENTRY });
    const lines = [line({}), line({ variantId: 12, productName: 'Blusa', qtyAdded: readQty('') })];
    expect(entryRequest({ search: '', note: '', lines })).toEqual({ error: BAD_QTY('Blusa') });
    expect(BAD_QTY('Blusa')).toBe('Verifica la cantidad ingresada para Blusa.');
  });

  it('sends the trimmed note and one item per line in order', () => {
    const lines = [line({ qtyAdded: 3, newCostUsd: '12,5' }), line({ variantId: 21, currentCostUsd: 0, newCostUsd: '' })];
    expect(entryRequest({ search: 'x', note: '  Factura 12 ', lines })).toEqual({
      request: {
        supplier_note: 'Factura 12',
        items: [
          { variant_id: 11, qty_added: 3, new_cost_usd: 12.5 },
          { variant_id: 21, qty_added: 1, new_cost_usd: null },
        ],
      },
    });
  });
});
