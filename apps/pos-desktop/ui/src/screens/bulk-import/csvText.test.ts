import { describe, expect, it } from 'vitest';
import { decodeText, detectSeparator, parseCsv } from './csvText';

const LIMITS = { maxRows: 100 };

describe('decodeText', () => {
  const utf8 = new TextEncoder().encode('Descripción;Año');
  const latin1 = Uint8Array.from([0x44, 0x65, 0x73, 0x63, 0x72, 0x69, 0x70, 0x63, 0x69, 0xf3, 0x6e, 0x3b, 0x80]); // "Descripción;€" in Windows-1252
  it.each([
    ['UTF-8 without a mark', utf8, 'Descripción;Año'],
    ['UTF-8 with its mark', Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8]), 'Descripción;Año'],
    ['Windows-1252 (invalid as UTF-8)', latin1, 'Descripción;€'],
    ['UTF-16 with its mark', Uint8Array.from([0xff, 0xfe, 0x4e, 0x00, 0xf1, 0x00]), 'Nñ'],
  ])('%s', (_, bytes, text) => expect(decodeText(bytes)).toBe(text));
});

describe('detectSeparator', () => {
  it.each([
    ['Spanish export with decimal commas', 'Nombre;Precio;Stock\nFranela;12,50;3\nGorra;8,5;1\n', ';'],
    ['English export', 'Name,Price,Stock\nShirt,12.50,3\n', ','],
    ['commas in quoted cells do not count', 'Nombre,Precio\n"Franela, talla M",12.5\n"A, B, C",3\n', ','],
    ['a header with a comma in a ";" file', 'Precio (USD, lista 1);Nombre;Stock\n12,5;Franela;3\n1;Gorra;2\n', ';'],
    ['an Excel "sep=" line', 'sep=,\nNombre;Precio,Stock\n', ','],
    ['one column', 'Nombre\nFranela\n', ';'],
  ])('%s', (_, text, sep) => expect(detectSeparator(text)).toBe(sep));
});

describe('parseCsv', () => {
  it('keeps every cell as text, with quotes, doubled quotes, line breaks and CRLF', () => {
    const text = 'sep=;\r\nNombre;Precio;Nota\r\n"Franela; ""básica""";12,50;"dos\nlíneas"\r\n\r\n;;\r\nGorra;0007;=1+2';
    expect(parseCsv(text, ';', LIMITS)).toEqual({
      rows: [
        ['Nombre', 'Precio', 'Nota'],
        ['Franela; "básica"', '12,50', 'dos\nlíneas'],
        ['Gorra', '0007', '=1+2'],
      ],
      truncated: false,
    });
  });

  it('stops past the row limit and says so', () => {
    const text = Array.from({ length: 10 }, (_, i) => `Fila ${i};1`).join('\n');
    expect(parseCsv(text, ';', { maxRows: 3 })).toMatchObject({ truncated: true });
    expect(parseCsv(text, ';', { maxRows: 3 }).rows).toHaveLength(3);
    expect(parseCsv(text, ';', { maxRows: 10 }).truncated).toBe(false);
  });

  it('reads an empty file as no rows', () => expect(parseCsv('', ',', LIMITS)).toEqual({ rows: [], truncated: false }));
});
