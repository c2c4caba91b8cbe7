// The merchandise entry being prepared: one line per variant that arrived,
// with the units received and an optional new purchase cost, and the request
// sent to the core when it is recorded. A cost is sent only when it really
// changes the product's cost, so an untouched or unreadable box never does.

import { parseDecimalText } from '../../lib/format';
import type { RecordMerchandiseEntryRequest } from '../../lib/types';
import type { VariantHit } from './variantSearch';
import { variantLabel } from './variantSearch';

export interface RestockLine {
  variantId: number;
  productName: string;
  variantLabel: string;
  sku: string;
  currentStock: number;
  currentCostUsd: number;
  qtyAdded: number;
  /** The cost box's text, as typed. */
  newCostUsd: string;
}

export interface RestockDraft {
  search: string;
  lines: RestockLine[];
  note: string;
}

export const EMPTY_RESTOCK: RestockDraft = { search: '', lines: [], note: '' };

export const EMPTY_ENTRY = 'Agrega al menos un producto existente al ingreso de mercancía.';
export const BAD_QTY = (productName: string) => `Verifica la cantidad ingresada para ${productName}.`;
const COST_EPSILON = 1e-4;

/** "+ Añadir" or Enter: a new line with one unit, or one unit more on the variant's line. */
export function addToRestock(lines: readonly RestockLine[], { product, variant }: VariantHit): RestockLine[] {
  if (product.id === null || variant.id === null) return [...lines];
  const id = variant.id;
  if (lines.some((l) => l.variantId === id)) {
    return lines.map((l) => (l.variantId === id ? { ...l, qtyAdded: l.qtyAdded + 1 } : l));
  }
  return [
    ...lines,
    {
      variantId: id,
      productName: product.name,
      variantLabel: variantLabel(variant),
      sku: variant.sku,
      currentStock: variant.stock,
      currentCostUsd: product.cost_usd,
      qtyAdded: 1,
      newCostUsd: product.cost_usd === 0 ? '' : String(product.cost_usd),
    },
  ];
}

/** The new cost to send: a readable, non-negative number that differs from the loaded cost; else null. */
export function costToSend(line: RestockLine): number | null {
  const n = parseDecimalText(line.newCostUsd);
  if (n === null || !Number.isFinite(n) || n < 0) return null;
  return Math.abs(n - line.currentCostUsd) > COST_EPSILON ? n : null;
}

/** The request, or the page's own message when it cannot be sent. */
export function entryRequest(draft: RestockDraft): { request: RecordMerchandiseEntryRequest } | { error: string } {
  if (draft.lines.length === 0) return { error: EMPTY_ENTRY };
  const bad = draft.lines.find((l) => !(Number.isFinite(l.qtyAdded) && l.qtyAdded > 0));
  if (bad) return { error: BAD_QTY(bad.productName) };
  return {
    request: {
      supplier_note: draft.note.trim(),
      items: draft.lines.map((l) => ({
        variant_id: l.variantId,
        qty_added: Math.round(l.qtyAdded),
        new_cost_usd: costToSend(l),
      })),
    },
  };
}

/** A typed quantity: an unreadable or empty box reads 0. */
export function readQty(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

export const totalUnits = (lines: readonly RestockLine[]): number => lines.reduce((s, l) => s + l.qtyAdded, 0);
