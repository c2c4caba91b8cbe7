// What the preview says about rows that meet a product already in the
// catalogue. The core decides which product a row updates, by the very rule
// the import follows (SKU, then barcode); the page only words it: which
// product each such row updates (or, when duplicates are skipped, which one
// it leaves alone), and a warning when the match came by barcode to a
// product of another name, the sign of a code typed twice.

import type { BulkImportMatchDto, BulkImportProductRow } from '../../lib/types';

export type DuplicateMode = 'update' | 'skip';

export interface RowMatch {
  /** 1-based, as the import's own messages count rows ("Fila 3"). */
  rowNumber: number;
  rowName: string;
  productName: string;
  /** Matched by barcode to a product whose name is not the row's. */
  foreignBarcode: boolean;
}

/** The match of each matched row, by row index. */
export type MatchesByRow = ReadonlyMap<number, RowMatch>;

const sameName = (a: string, b: string): boolean => a.trim().toLowerCase() === b.trim().toLowerCase();

export function rowMatches(rows: readonly BulkImportProductRow[], matches: readonly BulkImportMatchDto[]): MatchesByRow {
  const out = new Map<number, RowMatch>();
  for (const m of matches) {
    const row = rows[m.row];
    if (!row) continue;
    out.set(m.row, {
      rowNumber: m.row + 1,
      rowName: row.name,
      productName: m.product_name,
      foreignBarcode: m.by === 'barcode' && !sameName(row.name, m.product_name),
    });
  }
  return out;
}

export const NEW_PRODUCT = 'Nuevo';
export const UNCHANGED = 'sin cambio';

/** The preview's "Destino" cell of a row. */
export function destinationText(match: RowMatch | undefined, mode: DuplicateMode): string {
  if (!match) return NEW_PRODUCT;
  return mode === 'update' ? `Actualiza «${match.productName}»` : `Se omite: ya existe «${match.productName}»`;
}

export const barcodeMark = (productName: string): string =>
  `Coincide por código de barras con «${productName}»`;

/** The line over the list of rows that meet existing products. */
export function matchesSummary(count: number, mode: DuplicateMode): string {
  return mode === 'update'
    ? `${count} fila(s) actualizarán productos existentes:`
    : `${count} fila(s) ya existen y se omitirán:`;
}

/** One entry of that list: "Fila 7 · Camisa código repetido → «Franela Oversize»". */
export const matchLine = (m: RowMatch): string => `Fila ${m.rowNumber} · ${m.rowName} → «${m.productName}»`;

/** The done step names the products updated when they are at most this many. */
export const FEW_UPDATED = 5;
