// How the import reads a number from a spreadsheet cell written in either
// decimal convention: "3.456,78" and "3,456.78" are both 3456.78, "12,5" is
// 12.5, "1,500" is 1500 and "1.500" is 1.5. Currency signs and words around
// the number are ignored; what cannot be read is 0.

/** A cell as the sheet gives it: a number for a numeric cell, text otherwise. */
export type Cell = string | number;

const LEADING_DECIMAL = /^-?(?:\d+(?:\.\d*)?|\.\d+)/;

export function parseSheetNumber(cell: Cell | undefined): number {
  if (typeof cell === 'number') return Number.isFinite(cell) ? cell : 0;
  let text = (cell ?? '').replace(/[^0-9,.-]/g, '').trim();
  if (text === '') return 0;
  const lastComma = text.lastIndexOf(',');
  const lastPoint = text.lastIndexOf('.');
  if (lastComma >= 0 && lastPoint >= 0) {
    // The later mark is the decimal one; the other groups thousands.
    text = lastComma > lastPoint ? text.replace(/\./g, '').replace(',', '.') : text.replace(/,/g, '');
  } else if (lastComma >= 0) {
    // A comma followed by at most two digits is a decimal comma ("12,5");
    // followed by three it groups thousands ("1,500").
    text = text.length - lastComma - 1 <= 2 ? text.replace(',', '.') : text.replace(/,/g, '');
  }
  const match = LEADING_DECIMAL.exec(text);
  if (!match) return 0;
  const value = Number(match[0]);
  return Number.isFinite(value) ? value : 0;
}
