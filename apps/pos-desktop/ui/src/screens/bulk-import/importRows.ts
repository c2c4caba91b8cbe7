// Turns the sheet's rows into the product rows the core imports, following
// the column mapping: amounts read in either decimal convention, prices in
// bolivars divided by the BCV rate; a blank optional cell stays null.
// A row without a name or without a sale price above zero is incomplete: it
// is counted and left out. Pure, so the preview and the import agree.

import type { BulkImportProductRow } from '../../lib/types';
import { UNMAPPED, type ColumnMapping, type FieldKey } from './importFields';
import { parseSheetNumber, type Cell } from './sheetNumber';
import { cellText } from './sheetTable';

export type PriceCurrency = 'USD' | 'VES';

export interface ImportRows {
  valid: BulkImportProductRow[];
  incomplete: number;
}

export interface RowOptions {
  mapping: ColumnMapping;
  currency: PriceCurrency;
  bcvRate: number | undefined;
  dualPrice: boolean;
}

/** The rate prices in bolivars are divided by: a missing or zero rate counts as 1. */
export function effectiveRate(bcvRate: number | undefined): number {
  const rate = bcvRate && Number.isFinite(bcvRate) ? bcvRate : 1;
  return Math.max(rate, 0.01);
}

const round2 = (x: number): number => Math.floor(x * 100 + 0.5) / 100;
// Halves go up: 2.5 units is 3.
const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

export function buildImportRows(rows: readonly (readonly Cell[])[], options: RowOptions): ImportRows {
  const { mapping, currency, dualPrice } = options;
  const rate = effectiveRate(options.bcvRate);
  const conv = (v: number): number => round2(currency === 'VES' ? v / rate : v);
  const valid: BulkImportProductRow[] = [];
  let incomplete = 0;

  for (const row of rows) {
    const cell = (field: FieldKey): Cell | undefined => (mapping[field] === UNMAPPED ? undefined : row[mapping[field]]);
    const text = (field: FieldKey): string => cellText(cell(field));
    const num = (field: FieldKey): number => (mapping[field] === UNMAPPED ? 0 : parseSheetNumber(cell(field)));

    const name = text('name');
    const price1 = conv(num('price1'));
    if (name === '' || !(price1 > 0)) {
      incomplete++;
      continue;
    }
    const cost = num('cost');
    const price2 = num('price2');
    // A blank cell (or an unmapped column) travels as null: a new product
    // takes the core's default, an existing one keeps what it has.
    const blank = (field: FieldKey): boolean => text(field) === '';
    valid.push({
      name,
      sku: text('sku') || null,
      barcode: text('barcode') || null,
      category: text('category') || null,
      brand: text('brand') || null,
      cost_usd: blank('cost') ? null : cost > 0 ? conv(cost) : 0,
      price_list1_usd: price1,
      price_list2_usd: dualPrice && price2 > 0 ? conv(price2) : null,
      size: text('size') || null,
      color: text('color') || null,
      stock: blank('stock') ? null : Math.max(0, roundHalfUp(num('stock'))),
      min_stock: blank('minStock') ? null : Math.max(0, roundHalfUp(num('minStock'))),
    });
  }
  return { valid, incomplete };
}
