import { describe, expect, it } from 'vitest';
import type { MerchandiseBatchDto, MerchandiseEntryHistoryDto } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import type { HistoryQuery } from './entryHistory';
import { inventoryReducer, initialInventory, type InventoryState } from './inventoryState';
import { sale } from './inventoryTestKit';

const batch = (key: string): MerchandiseBatchDto => ({
  batch_key: key,
  local_date: '2025-03-07',
  local_time: '10:00',
  created_at: '2025-03-07T14:00:00Z',
  note: '',
  user_name: 'Dueño',
  total_units: 1,
  items_count: 1,
  items: [],
});

const history = (...keys: string[]): MerchandiseEntryHistoryDto => ({
  date_from: null,
  date_to: null,
  total_batches: keys.length,
  total_units: keys.length,
  total_lines: keys.length,
  batches: keys.map(batch),
});

const DAY: HistoryQuery = { mode: 'day', day: '2025-03-07', from: '2025-03-07', to: '2025-03-07' };
const ALL_OF_IT: HistoryQuery = { ...DAY, mode: 'all' };

describe('inventory state', () => {
  it('keeps a history answer only for the query shown, so a slow older answer never replaces a newer one', () => {
    let state: InventoryState = initialInventory('restock');
    state = inventoryReducer(state, { type: 'historyAsked', query: DAY });
    state = inventoryReducer(state, { type: 'historyAsked', query: ALL_OF_IT });
    const fresh = history('a', 'b', 'c', 'd');
    state = inventoryReducer(state, { type: 'historyLoaded', query: ALL_OF_IT, data: fresh });
    // The answer for the day arrives last: it was overtaken and changes nothing.
    const after = inventoryReducer(state, { type: 'historyLoaded', query: DAY, data: history('old') });
    expect(after).toBe(state);
    expect(after.history.mode).toBe('all');
    expect(after.history.data).toBe(fresh);
    expect([...after.history.expanded]).toEqual(['a', 'b', 'c']);
  });

  it('presets the layaway variant and the exchange sale on the first load only, keeping what the user chose', () => {
    const products = [product({ id: 1, variants: [variant({ id: 11 }), variant({ id: 12 })] })];
    const main = { products, categories: [], kardex: [], sales: [sale(5, 10), sale(4, 8)] };
    let state = inventoryReducer(initialInventory('catalog'), { type: 'mainLoaded', main });
    expect([state.layaway.variantId, state.exchange.saleId]).toEqual([11, 5]);

    state = inventoryReducer(state, { type: 'draft', apply: (d) => ({ layaway: { ...d.layaway, variantId: 12 }, exchange: { ...d.exchange, saleId: 4 } }) });
    state = inventoryReducer(state, { type: 'mainLoaded', main: { ...main, sales: [sale(6, 12), ...main.sales] } });
    expect([state.layaway.variantId, state.exchange.saleId]).toEqual([12, 4]);
    expect(state.lists.sales.map((s) => s.id)).toEqual([6, 5, 4]);
  });
});
