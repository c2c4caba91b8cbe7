// The reader against real files written by the spreadsheet library in each
// format the dialog accepts, and against broken and hostile ones.
import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { readBookBytes, type BookOutcome } from './readBook';
import { DAMAGED, NO_SHEETS, TOO_PACKED, tooManyColumns, tooManyRows, uncomputedFormulas } from './readLimits';
import { zipContents } from './zipContents';

const AOA = [
  ['Inventario de la tienda'],
  ['Descripción', 'Precio Bs', 'Existencia', 'Categoría'],
  ['Franela Niño', 480.5, 3, 'Ropa'],
  [],
  ['Zapato Señora', '1.234,56', 2, 'Calzado'],
];

function workbookBytes(bookType: XLSX.BookType, sheets: Record<string, unknown[][]> = { Productos: AOA }): Uint8Array {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer);
}

const rowsOf = (outcome: BookOutcome, sheet = 0) => {
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.book.sheets[sheet];
};

describe('readBookBytes', () => {
  it.each([
    ['xlsx', 'productos.xlsx'],
    ['biff8', 'productos.xls'],
    ['ods', 'productos.ods'],
  ] as [XLSX.BookType, string][])('reads a %s workbook: numbers stay numbers, blank rows go', (type, name) => {
    const sheet = rowsOf(readBookBytes(workbookBytes(type), name));
    expect(sheet).toMatchObject({ name: 'Productos', problem: '' });
    expect(sheet.rows).toEqual([
      ['Inventario de la tienda'],
      ['Descripción', 'Precio Bs', 'Existencia', 'Categoría'],
      ['Franela Niño', 480.5, 3, 'Ropa'],
      ['Zapato Señora', '1.234,56', 2, 'Calzado'],
    ]);
  });

  it('reads a CSV without a mark, in Windows-1252, separated by ";", as text cells', () => {
    const text = 'Descripción;Precio;Cant\r\nFranela Niño;12,50;3\r\n';
    const bytes = Uint8Array.from([...text].map((ch) => ({ ó: 0xf3, ñ: 0xf1 })[ch] ?? ch.charCodeAt(0)));
    expect(rowsOf(readBookBytes(bytes, 'lista.csv')).rows).toEqual([
      ['Descripción', 'Precio', 'Cant'],
      ['Franela Niño', '12,50', '3'],
    ]);
  });

  it('gives every sheet of a workbook, each under its name', () => {
    const outcome = readBookBytes(workbookBytes('xlsx', { Portada: [['Lista 2025']], Ropa: [['Nombre', 'Precio'], ['A', 1]] }), 'b.xlsx');
    expect(outcome.ok && outcome.book.sheetNames).toEqual(['Portada', 'Ropa']);
    expect(rowsOf(outcome, 1).rows).toEqual([['Nombre', 'Precio'], ['A', 1]]);
  });

  it('takes the value saved with a formula and refuses a sheet whose formulas have none', () => {
    const saved = XLSX.utils.aoa_to_sheet([['Nombre', 'Precio'], ['A', 1]]);
    saved.B2 = { t: 'n', v: 12, f: 'B1*2' };
    const unsaved = XLSX.utils.aoa_to_sheet([['Nombre', 'Precio'], ['A', 1]]);
    unsaved.B2 = { t: 'n', f: 'HYPERLINK("http://x")' } as XLSX.CellObject;
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, saved, 'Con valor');
    XLSX.utils.book_append_sheet(book, unsaved, 'Sin valor');
    const outcome = readBookBytes(new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer), 'f.xlsx');
    expect(rowsOf(outcome, 0).rows[1]).toEqual(['A', 12]);
    expect(rowsOf(outcome, 1)).toEqual({ name: 'Sin valor', rows: [], problem: uncomputedFormulas('Sin valor') });
  });

  it('reads error cells as empty, never as their code', () => {
    const sheet = XLSX.utils.aoa_to_sheet([['Nombre', 'Precio', 'Stock'], ['A', 1, 5]]);
    sheet.B2 = { t: 'e', v: 0x2a };
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'H');
    const bytes = new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
    expect(rowsOf(readBookBytes(bytes, 'e.xlsx')).rows[1]).toEqual(['A', '', 5]);
  });

  it('refuses sheets over the row and column limits, keeping the other sheets', () => {
    const tall = Array.from({ length: 50_011 }, (_, i) => [`P${i}`, 1]);
    const wide = [Array.from({ length: 201 }, (_, i) => `C${i}`)];
    const outcome = readBookBytes(workbookBytes('xlsx', { Alta: tall, Ancha: wide, Buena: [['Nombre', 'Precio']] }), 'x.xlsx');
    expect(rowsOf(outcome, 0).problem).toBe(tooManyRows('Alta'));
    expect(rowsOf(outcome, 1).problem).toBe(tooManyColumns('Ancha'));
    expect(rowsOf(outcome, 2).problem).toBe('');
    const csv = new TextEncoder().encode(tall.map((r) => r.join(';')).join('\n'));
    expect(rowsOf(readBookBytes(csv, 'x.csv')).problem).toBe(tooManyRows('Hoja1'));
  }, 60_000);

  it('reads a sheet whose declared range is a million rows by sixteen thousand columns at the cost of its real cells', () => {
    const archive = XLSX.CFB.read(workbookBytes('xlsx', { H: [['Nombre', 'Precio'], ['A', 1]] }), { type: 'array' });
    const entry = archive.FileIndex[archive.FullPaths.findIndex((p: string) => p.endsWith('worksheets/sheet1.xml'))];
    const xml = new TextDecoder().decode(entry.content as Uint8Array).replace(/<dimension ref="[^"]*"/, '<dimension ref="A1:XFD1048576"');
    entry.content = new TextEncoder().encode(xml);
    entry.size = entry.content.length;
    const bytes = new Uint8Array(XLSX.CFB.write(archive, { type: 'array', fileType: 'zip' }) as ArrayBuffer);
    expect(rowsOf(readBookBytes(bytes, 'big.xlsx')).rows).toEqual([['Nombre', 'Precio'], ['A', 1]]);
  });

  it.each([
    ['a cut archive', () => workbookBytes('xlsx').slice(0, 600), 'a.xlsx', DAMAGED],
    ['text named .xlsx', () => new TextEncoder().encode('Nombre;Precio'), 'a.xlsx', DAMAGED],
    ['random bytes named .ods', () => Uint8Array.from({ length: 256 }, (_, i) => (i * 37) % 256), 'a.ods', DAMAGED],
    ['a damaged .xls', () => workbookBytes('biff8').slice(0, 700), 'a.xls', DAMAGED],
  ])('refuses %s', (_, bytes, name, message) => expect(readBookBytes(bytes(), name)).toEqual({ ok: false, message }));

  it('refuses an archive that claims to unpack to more than 200 MB before unpacking it', () => {
    const bytes = workbookBytes('xlsx');
    const view = new DataView(bytes.buffer);
    // Make the first directory entry claim 300 MB.
    let at = bytes.length - 22;
    while (view.getUint32(at, true) !== 0x06054b50) at--;
    const directory = view.getUint32(at + 16, true);
    view.setUint32(directory + 24, 300 * 1024 * 1024, true);
    expect(zipContents(bytes)?.unpackedBytes).toBeGreaterThan(300 * 1024 * 1024);
    expect(readBookBytes(bytes, 'bomba.xlsx')).toEqual({ ok: false, message: TOO_PACKED });
  });

  it('reads an empty CSV as one empty sheet', () => {
    expect(readBookBytes(new Uint8Array(0), 'vacio.csv')).toEqual({
      ok: true,
      book: { sheetNames: ['Hoja1'], sheets: [{ name: 'Hoja1', rows: [], problem: '' }] },
    });
  });

  it('names the missing sheets of a workbook without any', () => {
    expect(NO_SHEETS).toBe('No se encontraron hojas válidas en el archivo.');
  });
});
