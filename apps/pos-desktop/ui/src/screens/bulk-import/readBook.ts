// Reads a spreadsheet file the user picked into sheets of plain rows (numbers
// for numeric cells, text for the rest), refusing what a shop's product list
// never is: a file over 20 MB, an archive that unpacks to more than 200 MB,
// a sheet of more than 50,000 rows or 200 columns, formulas without a stored
// value. Formulas are never worked out: a cell gives the value the
// spreadsheet program saved with it. CSV files are read by csvText (every
// cell text); the rest by the spreadsheet library. Runs in the reading
// worker, or on the page where workers cannot start.

import * as XLSX from '@e965/xlsx';
import { decodeText, detectSeparator, parseCsv } from './csvText';
import type { Cell } from './sheetNumber';
import {
  DAMAGED,
  NO_SHEETS,
  READ_LIMITS,
  TOO_PACKED,
  tooHeavy,
  tooManyColumns,
  tooManyRows,
  uncomputedFormulas,
} from './readLimits';
import { zipContents } from './zipContents';

export interface SheetData {
  name: string;
  rows: Cell[][];
  /** Why the sheet cannot be imported; "" when it can. */
  problem: string;
}

export interface Book {
  sheetNames: string[];
  sheets: SheetData[];
}

export type BookOutcome = { ok: true; book: Book } | { ok: false; message: string };

type FileKind = 'zip' | 'compound' | 'text';

function kindOf(bytes: Uint8Array): FileKind {
  if (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04) return 'zip';
  const compound = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
  if (compound.every((b, i) => bytes[i] === b)) return 'compound';
  return 'text';
}

const extensionOf = (fileName: string): string => {
  const dot = fileName.lastIndexOf('.');
  return dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : '';
};

function readCsv(bytes: Uint8Array): BookOutcome {
  const text = decodeText(bytes);
  const { rows, truncated } = parseCsv(text, detectSeparator(text), { maxRows: READ_LIMITS.maxRows + 10 });
  const name = 'Hoja1';
  return { ok: true, book: { sheetNames: [name], sheets: [sheetOf(name, rows, truncated, false)] } };
}

// Checks a sheet's rows against the limits; an oversized sheet keeps no rows.
function sheetOf(name: string, rows: Cell[][], truncated: boolean, formulasWithoutValue: boolean): SheetData {
  if (truncated || rows.length > READ_LIMITS.maxRows + 10) return { name, rows: [], problem: tooManyRows(name) };
  if (rows.some((r) => r.length > READ_LIMITS.maxColumns)) return { name, rows: [], problem: tooManyColumns(name) };
  if (formulasWithoutValue) return { name, rows: [], problem: uncomputedFormulas(name) };
  return { name, rows, problem: '' };
}

function cellValue(cell: XLSX.CellObject | undefined): Cell {
  if (!cell || cell.v === undefined || cell.v === null) return '';
  switch (cell.t) {
    case 'n':
      return typeof cell.v === 'number' && Number.isFinite(cell.v) ? cell.v : '';
    case 's':
      return String(cell.v);
    case 'b':
      return cell.v ? 'TRUE' : 'FALSE';
    case 'd':
      return cell.v instanceof Date ? cell.v.toISOString().slice(0, 10) : String(cell.v);
    default:
      // error cells (#N/A, #DIV/0!) and stubs read as empty, never as their error code
      return '';
  }
}

const isBlank = (row: readonly Cell[]): boolean => row.every((c) => String(c).trim() === '');

// The sheet's non-blank rows in order, each as long as its last filled cell.
// Only cells that exist are visited, so a sheet whose declared range covers
// a million rows costs what its real cells cost.
function sheetRows(sheet: XLSX.WorkSheet, name: string): SheetData {
  const grid: (XLSX.CellObject | undefined)[][] = [];
  const dense = (sheet as XLSX.DenseWorkSheet)['!data'];
  if (Array.isArray(dense)) {
    dense.forEach((row, r) => {
      if (row) grid[r] = row;
    });
  } else {
    for (const address of Object.keys(sheet)) {
      if (address.startsWith('!')) continue;
      const { r, c } = XLSX.utils.decode_cell(address);
      (grid[r] ??= [])[c] = (sheet as Record<string, XLSX.CellObject>)[address];
    }
  }
  const rows: Cell[][] = [];
  let formulasWithoutValue = false;
  let truncated = false;
  for (const source of grid) {
    if (!source) continue;
    let last = -1;
    source.forEach((cell, c) => {
      if (cell && cell.f !== undefined && (cell.v === undefined || cell.v === null)) formulasWithoutValue = true;
      if (cellValue(cell) !== '') last = c;
    });
    if (last < 0) continue;
    if (last >= READ_LIMITS.maxColumns) return { name, rows: [], problem: tooManyColumns(name) };
    const row: Cell[] = new Array<Cell>(last + 1).fill('');
    source.forEach((cell, c) => {
      if (c <= last) row[c] = cellValue(cell);
    });
    if (isBlank(row)) continue;
    rows.push(row);
    if (rows.length > READ_LIMITS.maxRows + 10) {
      truncated = true;
      break;
    }
  }
  return sheetOf(name, rows, truncated, formulasWithoutValue);
}

export function readBookBytes(bytes: Uint8Array, fileName: string): BookOutcome {
  if (bytes.length > READ_LIMITS.maxFileBytes) {
    return { ok: false, message: tooHeavy(bytes.length) };
  }
  const kind = kindOf(bytes);
  const extension = extensionOf(fileName);
  if ((extension === 'xlsx' || extension === 'ods') && kind !== 'zip') return { ok: false, message: DAMAGED };
  // Old programs save .xls as an HTML or XML table: that text goes to the library.
  if (kind === 'text' && extension !== 'xls') return readCsv(bytes);
  if (kind === 'zip') {
    const contents = zipContents(bytes);
    if (!contents) return { ok: false, message: DAMAGED };
    if (contents.unpackedBytes > READ_LIMITS.maxUnpackedBytes || contents.entries > READ_LIMITS.maxEntries) {
      return { ok: false, message: TOO_PACKED };
    }
  }

  let workbook: XLSX.WorkBook;
  try {
    workbook = XLSX.read(bytes, {
      type: 'array',
      dense: true,
      cellFormula: true,
      cellHTML: false,
      cellNF: false,
      cellStyles: false,
      cellText: false,
      cellDates: false,
      sheetStubs: false,
      bookVBA: false,
    });
  } catch {
    return { ok: false, message: DAMAGED };
  }
  const sheetNames = (workbook.SheetNames ?? []).filter((n) => workbook.Sheets?.[n]);
  if (sheetNames.length === 0) return { ok: false, message: NO_SHEETS };
  try {
    return { ok: true, book: { sheetNames, sheets: sheetNames.map((n) => sheetRows(workbook.Sheets[n], n)) } };
  } catch {
    return { ok: false, message: DAMAGED };
  }
}
