// Finds the header row of a sheet and the product rows under it. Shops'
// spreadsheets often carry a title or a date above the table, so the header
// is the first of the first ten rows with at least two filled cells.

import { columnLetter } from './importFields';
import type { Cell } from './sheetNumber';

export interface SheetTable {
  /** One label per column of the header row; the columns a field can read. */
  headers: string[];
  /** The rows under the header with at least one filled cell. */
  rows: Cell[][];
}

const HEADER_SEARCH_ROWS = 10;

export const cellText = (cell: Cell | undefined): string => (cell === undefined ? '' : String(cell).trim());

const filledCells = (row: readonly Cell[]): number => row.reduce<number>((n, c) => (cellText(c) !== '' ? n + 1 : n), 0);

export function findHeaderRow(rows: readonly (readonly Cell[])[]): number {
  const found = rows.slice(0, HEADER_SEARCH_ROWS).findIndex((row) => filledCells(row) >= 2);
  return found >= 0 ? found : 0;
}

export function sheetTable(rows: readonly Cell[][]): SheetTable {
  const headerRow = findHeaderRow(rows);
  const headers = (rows[headerRow] ?? []).map((cell, i) => cellText(cell) || `Columna ${columnLetter(i)}`);
  const data = rows.slice(headerRow + 1).filter((row) => filledCells(row) > 0);
  return { headers, rows: data };
}
