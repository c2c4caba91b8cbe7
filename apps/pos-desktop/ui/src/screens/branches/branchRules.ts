// The branches view's small rules, pure so they are tested as tables: which
// branch is this store's own, which registers belong to a branch, which
// branch a reload shows, the card and inventory texts, and how a typed
// assigned stock is read.

import { formatDateTime } from '../../lib/format';
import type { BranchInventoryItemDto, BranchSummaryDto } from '../../lib/types';

/** Registers and sales stored before branches existed carry no code: they are the first store's. */
export const DEFAULT_BRANCH_CODE = 'SUC-01';

export const STOCK_TEXT_INVALID = 'El stock debe ser un número entero mayor o igual a 0.';

/** The branch running on this machine: the first marked local, else the first one. */
export function localBranchOf(branches: readonly BranchSummaryDto[]): BranchSummaryDto | null {
  return branches.find((b) => b.is_local) ?? branches[0] ?? null;
}

/** Whether a register (or sale) stored under `branchCode` belongs to the branch `code`. */
export function belongsTo(branchCode: string | null | undefined, code: string): boolean {
  return (branchCode || DEFAULT_BRANCH_CODE) === code;
}

export interface BranchChoice {
  preferredCode?: string | null;
  preferredId?: number | null;
  currentId?: number | null;
}

/**
 * The branch a load shows: the preferred code when found, else the
 * preferred id, else the current selection, else the first branch.
 */
export function chooseBranch(branches: readonly BranchSummaryDto[], choice: BranchChoice): BranchSummaryDto | null {
  const byId = (id: number | null | undefined) => (id == null ? undefined : branches.find((b) => b.id === id));
  return (
    (choice.preferredCode ? branches.find((b) => b.code === choice.preferredCode) : undefined) ??
    byId(choice.preferredId) ??
    byId(choice.currentId) ??
    branches[0] ??
    null
  );
}

/** City and address joined by " · ", the empty ones left out ("" when both are). */
export function placeLine(city: string, address: string): string {
  return [city, address].filter((t) => t.trim() !== '').join(' · ');
}

/**
 * "Último reporte: 01/05/2024 10:30" in the shop's own time (the core stores
 * UTC), or "" when no report was imported.
 */
export function lastReportText(lastImportAt: string | null | undefined): string {
  if (!lastImportAt) return '';
  return `Último reporte: ${formatDateTime(lastImportAt)}`;
}

/** Size and colour joined by " · ", the empty ones left out, or "Única". */
export function variantText(size: string, color: string): string {
  return placeLine(size, color) || 'Única';
}

/** The rows whose product name, SKU or category holds the trimmed, lower-cased search. */
export function filterInventory(rows: readonly BranchInventoryItemDto[], search: string): BranchInventoryItemDto[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...rows];
  return rows.filter((r) =>
    [r.product_name, r.sku, r.category].some((field) => (field ?? '').toLowerCase().includes(needle)),
  );
}

/**
 * A typed assigned stock read as a base-10 integer (the integer part of
 * "7.9" is 7); null for no number or one below 0.
 */
export function readStockText(text: string): number | null {
  const n = Number.parseInt(text, 10);
  if (Number.isNaN(n) || n < 0) return null;
  return n;
}

/** The edit map after a details load: every row's stock as text. */
export function stockEditsOf(rows: readonly BranchInventoryItemDto[]): Record<string, string> {
  return Object.fromEntries(rows.map((r) => [r.variant_uuid, String(r.stock)]));
}

/** Whether a row's box holds a different whole number than the loaded stock. */
export function stockEdited(text: string | undefined, loaded: number): boolean {
  return Number.parseInt(text ?? '0', 10) !== loaded;
}

export interface StockChange {
  row: BranchInventoryItemDto;
  stock: number;
}

/**
 * The rows whose box differs from the loaded stock, each with its new stock
 * read; or the first row whose box holds no valid stock, to be named.
 */
export function stockChanges(
  rows: readonly BranchInventoryItemDto[],
  edits: Readonly<Record<string, string>>,
): { changes: StockChange[] } | { invalid: BranchInventoryItemDto } {
  const changes: StockChange[] = [];
  for (const row of rows) {
    const text = edits[row.variant_uuid];
    if (!stockEdited(text, row.stock)) continue;
    const stock = readStockText(text ?? '0');
    if (stock === null) return { invalid: row };
    changes.push({ row, stock });
  }
  return { changes };
}

/** The notice after saving `n` rows of a branch's stock. */
export const stockSavedText = (code: string, n: number): string =>
  n === 1 ? `Stock actualizado en ${code}` : `Stock actualizado en ${code}: ${n} productos`;
