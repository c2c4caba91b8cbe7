import { describe, expect, it } from 'vitest';
import type { KardexEntryDto } from '../../lib/types';
import { filterKardex, movementLabel, qtyText, type KardexFilter } from './kardex';

const row = (id: number, movement_type: string, created_at: string, qty_delta = 1): KardexEntryDto => ({
  id,
  product_name: 'Jean',
  sku: 'J-28',
  size: '28',
  color: 'Azul',
  movement_type,
  qty_delta,
  note: '',
  user_name: 'Ana',
  created_at,
});

// Caracas is UTC-4: 02:00Z on the 8th is still the 7th there.
const ROWS = [
  row(1, 'purchase', '2025-03-08T02:00:00Z'),
  row(2, 'sale', '2025-03-08T15:00:00Z', -1),
  row(3, 'exchange_in', '2025-03-07T15:00:00Z'),
  row(4, 'exchange_out', '2025-03-07T15:00:00Z', -1),
  row(5, 'adjustment', '2025-03-07T15:00:00Z'),
  row(6, 'void_restock', '2025-03-07T15:00:00Z'),
];

describe('kardex filters', () => {
  it.each([
    ['all', '', [1, 2, 3, 4, 5, 6]],
    ['purchase', '', [1]],
    ['sale', '', [2]],
    ['exchange', '', [3, 4]],
    ['adjustment', '', [5]],
    ['all', '2025-03-07', [1, 3, 4, 5, 6]],
    ['exchange', '2025-03-08', []],
  ] as [KardexFilter, string, number[]][])('%s on day %j keeps %j', (filter, day, ids) => {
    expect(filterKardex(ROWS, filter, day).map((r) => r.id)).toEqual(ids);
  });
});

it.each([
  ['purchase', 'Compra / Ingreso'],
  ['sale', 'Venta'],
  ['exchange_in', 'Cambio'],
  ['exchange_out', 'Cambio'],
  ['adjustment', 'Ajuste'],
  ['void_restock', 'Ajuste'],
])('movement %s reads %s', (type, label) => expect(movementLabel(type)).toBe(label));

it.each([
  [3, '+3'],
  [0, '0'],
  [-2, '-2'],
])('quantity %d reads %s', (n, text) => expect(qtyText(n)).toBe(text));
