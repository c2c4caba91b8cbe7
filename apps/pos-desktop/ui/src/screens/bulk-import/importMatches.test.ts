import { describe, expect, it } from 'vitest';
import type { BulkImportMatchDto, BulkImportProductRow } from '../../lib/types';
import { barcodeMark, destinationText, matchesSummary, matchLine, rowMatches } from './importMatches';

const row = (name: string): BulkImportProductRow => ({
  name,
  sku: null,
  barcode: null,
  category: null,
  brand: null,
  cost_usd: null,
  price_list1_usd: 10,
  price_list2_usd: null,
  size: null,
  color: null,
  stock: null,
  min_stock: null,
});

const match = (r: number, productName: string, by: 'sku' | 'barcode'): BulkImportMatchDto => ({
  row: r,
  product_id: r + 100,
  product_name: productName,
  variant_sku: 'X',
  by,
});

describe('rowMatches', () => {
  const rows = [row('Gorra Nueva'), row('Camisa código repetido'), row(' franela oversize '), row('Jean Slim')];
  const found = rowMatches(rows, [
    match(1, 'Franela Oversize', 'barcode'),
    match(2, 'Franela Oversize', 'barcode'),
    match(3, 'Jean Clásico', 'sku'),
    match(9, 'Fuera de la lista', 'sku'),
  ]);

  it.each([
    ['a barcode match to a product of another name is marked', 1, true],
    ['a barcode match to the same name, case and blanks aside, is not', 2, false],
    ['a SKU match is never marked, whatever the name', 3, false],
  ])('%s', (_, index, foreign) => {
    expect(found.get(index)?.foreignBarcode).toBe(foreign);
  });

  it('leaves unmatched rows and rows the list does not hold out, and counts rows from 1', () => {
    expect([...found.keys()]).toEqual([1, 2, 3]);
    expect(found.get(1)).toEqual({
      rowNumber: 2,
      rowName: 'Camisa código repetido',
      productName: 'Franela Oversize',
      foreignBarcode: true,
    });
  });

  it('words the row for the preview', () => {
    const m = found.get(1)!;
    expect(destinationText(undefined, 'update')).toBe('Nuevo');
    expect(destinationText(m, 'update')).toBe('Actualiza «Franela Oversize»');
    expect(destinationText(m, 'skip')).toBe('Se omite: ya existe «Franela Oversize»');
    expect(barcodeMark(m.productName)).toBe('Coincide por código de barras con «Franela Oversize»');
    expect(matchLine(m)).toBe('Fila 2 · Camisa código repetido → «Franela Oversize»');
    expect(matchesSummary(3, 'update')).toBe('3 fila(s) actualizarán productos existentes:');
    expect(matchesSummary(3, 'skip')).toBe('3 fila(s) ya existen y se omitirán:');
  });
});
