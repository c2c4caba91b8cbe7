import { describe, expect, it } from 'vitest';
import { autoMapColumns, emptyMapping } from './importFields';
import { buildImportRows, effectiveRate } from './importRows';
import type { Cell } from './sheetNumber';
import { findHeaderRow, sheetTable } from './sheetTable';

describe('sheetTable', () => {
  it.each([
    ['a title above the table', [['Inventario Tienda'], ['Junio'], ['Nombre', 'Precio'], ['Franela', 10]], 2],
    ['no row with two filled cells among the first ten', [['solo'], ['uno'], [' ', 'x']], 0],
    ['blank cells do not count as filled', [['  ', 'Nombre'], ['Nombre', 'Precio']], 1],
  ] as [string, Cell[][], number][])('%s: header row %i', (_, rows, header) => expect(findHeaderRow(rows)).toBe(header));

  it('labels empty headers by letter and keeps only filled rows under the header', () => {
    const table = sheetTable([['Lista'], ['Nombre', ' Precio ', '', 'Stock'], ['Franela', 10, '', 3], ['', ' ', ''], ['Gorra', '5']]);
    expect(table.headers).toEqual(['Nombre', 'Precio', 'Columna C', 'Stock']);
    expect(table.rows).toEqual([['Franela', 10, '', 3], ['Gorra', '5']]);
  });
});

describe('buildImportRows', () => {
  const headers = ['Nombre', 'Precio', 'Costo', 'Stock', 'Categoria', 'Codigo', 'Talla', 'Color', 'Marca', 'Precio Divisa'];
  const mapping = autoMapColumns(headers);
  const build = (rows: Cell[][], over: Partial<Parameters<typeof buildImportRows>[1]> = {}) =>
    buildImportRows(rows, { mapping, currency: 'USD', bcvRate: 40, dualPrice: true, ...over });

  // Blank cells travel as null: the core gives a new product its defaults
  // (General, Única, Estándar, cost and stock 0, minimum 2) and lets an
  // existing one keep what it has.
  it('sends every blank optional cell as null, and a written zero as zero', () => {
    const { valid } = build([
      ['  Franela  ', '12,5', '', '', '', '', '', '', '', ''],
      ['Gorra', '8', '0', '0', ' ', '', '  ', '', '', ''],
    ]);
    expect(valid).toEqual([
      {
        name: 'Franela',
        sku: null,
        barcode: null,
        category: null,
        brand: null,
        cost_usd: null,
        price_list1_usd: 12.5,
        price_list2_usd: null,
        size: null,
        color: null,
        stock: null,
        min_stock: null,
      },
      expect.objectContaining({ name: 'Gorra', cost_usd: 0, stock: 0, category: null, size: null }),
    ]);
  });

  it('divides prices and costs in bolivars by the rate and rounds to cents', () => {
    const { valid } = build([['Zapato', '400', '1.000,00', '2', '', 'Z-1', '', '', '', '300']], { currency: 'VES' });
    expect(valid[0]).toMatchObject({ price_list1_usd: 10, cost_usd: 25, price_list2_usd: 7.5, sku: 'Z-1' });
    const zeroCost = build([['Zapato', '400', '0', '', '', '', '', '', '', '']], { currency: 'VES' });
    expect(zeroCost.valid[0].cost_usd).toBe(0);
    const noRate = build([['Zapato', '400', '', '', '', '', '', '', '', '']], { currency: 'VES', bcvRate: 0 });
    expect(noRate.valid[0].price_list1_usd).toBe(400);
    expect(build([['Gorra', 10.005]]).valid[0].price_list1_usd).toBe(10.01);
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [36.5, 36.5],
    [-3, 0.01],
    [0.001, 0.01],
  ])('the rate %s counts as %d', (rate, effective) => expect(effectiveRate(rate)).toBe(effective));

  it('counts rows without a name or a price above zero as incomplete', () => {
    const { valid, incomplete } = build([
      ['Franela', '0'],
      ['', '10'],
      ['Gorra', 'abc'],
      ['Medias', '-2'],
      ['Correa', '8'],
    ]);
    expect(valid.map((r) => r.name)).toEqual(['Correa']);
    expect(incomplete).toBe(4);
  });

  it('rounds quantities half up and never below zero; a blank quantity is null', () => {
    const withMin = autoMapColumns(['Nombre', 'Precio', 'Stock', 'Stock Minimo']);
    const rows = buildImportRows([['A', 1, '2,5', '0'], ['B', 1, -3, '1,4'], ['C', 1, '', '']], {
      mapping: withMin,
      currency: 'USD',
      bcvRate: 40,
      dualPrice: false,
    }).valid;
    expect(rows.map((r) => [r.stock, r.min_stock])).toEqual([[3, 0], [0, 1], [null, null]]);
  });

  it('leaves the second price out while dual price is off', () => {
    expect(build([['Blusa', 10, '', '', '', '', '', '', '', 8]], { dualPrice: false }).valid[0].price_list2_usd).toBeNull();
    expect(build([['Blusa', 10, '', '', '', '', '', '', '', 8]]).valid[0].price_list2_usd).toBe(8);
  });

  it('reads numeric cells as text where a text is wanted, and keeps the sheet order', () => {
    const { valid } = build([
      ['Zapato', 32, 18, 8, 'Calzado', 7591234500013, 41, 'Blanco', 'Sport', 28],
      ['Franela', 12, 6.5, 15, 'Ropa', 'CAM-001', 'M', 'Negro', 'CBX', 10.5],
    ]);
    expect(valid.map((r) => [r.name, r.sku, r.size, r.stock])).toEqual([
      ['Zapato', '7591234500013', '41', 8],
      ['Franela', 'CAM-001', 'M', 15],
    ]);
  });

  it('with nothing mapped every row is incomplete', () => {
    expect(buildImportRows([['a', 1]], { mapping: emptyMapping(), currency: 'USD', bcvRate: 1, dualPrice: false })).toEqual({
      valid: [],
      incomplete: 1,
    });
  });
});
