import { describe, expect, it } from 'vitest';
import { BULK_IMPORT_FIELDS, autoMapColumns, columnLetter, normalizeHeader, type FieldKey } from './importFields';
import { parseSheetNumber, type Cell } from './sheetNumber';

describe('normalizeHeader and columnLetter', () => {
  it.each([
    ['Código_Barras', 'codigo barras'],
    ['  PRECIO   Venta (USD) ', 'precio venta usd'],
    ['Tamaño', 'tamano'],
    ['Stock-Mínimo', 'stock minimo'],
    ['___', ''],
  ])('%s → "%s"', (header, normal) => expect(normalizeHeader(header)).toBe(normal));

  it.each([
    [0, 'A'],
    [2, 'C'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [51, 'AZ'],
    [52, 'BA'],
    [701, 'ZZ'],
    [702, 'AAA'],
  ])('column %i is %s', (index, letters) => expect(columnLetter(index)).toBe(letters));

  it('keeps the synonyms in their normalised form', () => {
    for (const f of BULK_IMPORT_FIELDS) for (const s of f.synonyms) expect(normalizeHeader(s)).toBe(s);
  });
});

type Expected = Partial<Record<FieldKey, number>>;

describe('autoMapColumns', () => {
  const cases: [string, string[], Expected][] = [
    ['the template maps every field', [
      'Codigo_SKU', 'Codigo_Barras', 'Nombre_Producto', 'Categoria', 'Marca', 'Costo_USD', 'Precio_Venta_USD',
      'Precio_Divisa_USD', 'Talla', 'Color', 'Stock', 'Stock_Minimo',
    ], { sku: 0, barcode: 1, name: 2, category: 3, brand: 4, cost: 5, price1: 6, price2: 7, size: 8, color: 9, stock: 10, minStock: 11 }],
    ['"Precio" is the sale price and "Precio Costo" the cost', ['Precio', 'Precio Costo'], { price1: 0, cost: 1 }],
    ['"Nombre" beats "Producto" for the name', ['Producto', 'Nombre'], { name: 1 }],
    ['"Cod" is the SKU', ['Cod'], { sku: 0 }],
    ['"Codigo" and "Codigo de barras" split SKU and barcode', ['Codigo de barras', 'Codigo'], { sku: 1, barcode: 0 }],
    ['a lone barcode column goes to the SKU, which chooses first', ['Codigo de barras'], { sku: 0, barcode: -1 }],
    ['"Stock" and "Stock_Minimo" go to stock and minimum', ['Stock_Minimo', 'Stock'], { stock: 1, minStock: 0 }],
    ['accents and case do not matter; unknown headers stay unused', ['DESCRIPCIÓN', 'P.V.P', 'Ubicación'], { name: 0, price1: -1 }],
    ['short words count only when exact: "Min" and "Cant"', ['Cant', 'Min'], { stock: 0, minStock: 1 }],
    ['an empty header is never chosen', ['', 'Nombre'], { name: 1 }],
    ['on equal scores the leftmost column wins', ['Precio Venta Mayor', 'Precio Venta Detal'], { price1: 0 }],
  ];
  it.each(cases)('%s', (_, headers, expected) => {
    const mapping = autoMapColumns(headers);
    for (const [key, column] of Object.entries(expected)) expect(mapping[key as FieldKey], key).toBe(column);
    const used = Object.values(mapping).filter((c) => c >= 0);
    expect(new Set(used).size).toBe(used.length);
  });
});

describe('parseSheetNumber', () => {
  const cases: [Cell | undefined, number][] = [
    ['3.456,78', 3456.78],
    ['3,456.78', 3456.78],
    ['12,5', 12.5],
    ['12,50', 12.5],
    ['1,500', 1500],
    ['1.500', 1.5],
    ['$ 25', 25],
    ['Bs. 1.234,56', 1234.56],
    ['abc', 0],
    ['', 0],
    [undefined, 0],
    ['12-5', 12],
    ['1,', 1],
    ['-4', -4],
    ['.5', 0.5],
    [7.25, 7.25],
    [Number.POSITIVE_INFINITY, 0],
    [Number.NaN, 0],
  ];
  it.each(cases)('%j → %d', (cell, value) => expect(parseSheetNumber(cell)).toBe(value));
});
