// The queue of barcode labels to print: one item per variant with how many
// labels it gets, filled from the search list, a whole product of the
// catalogue or a recorded batch of merchandise, and the request sent to the
// printer or the PDF. The typed box and "+" hold a 500 bound; the other ways
// of filling may ask for more (the core prints the first 500 of a request).

import type {
  LabelPrintRequest,
  MerchandiseBatchDto,
  ProductVariantDto,
  ProductWithVariantsDto,
} from '../../lib/types';
import { variantLabel } from './variantSearch';

export interface LabelQueueItem {
  variantId: number;
  productName: string;
  variantLabel: string;
  code: string;
  priceUsd: number;
  stock: number;
  qty: number;
}

export interface LabelDraft {
  search: string;
  queue: LabelQueueItem[];
  includeStoreName: boolean;
  includePrice: boolean;
}

export const EMPTY_LABELS: LabelDraft = { search: '', queue: [], includeStoreName: true, includePrice: false };

export const MAX_TYPED_LABELS = 500;
export const NOTHING_TO_PRINT = 'Agrega al menos un producto con cantidad de etiquetas mayor a 0.';
export const BATCH_NOT_FOUND = 'No se encontraron variantes activas del lote en el catálogo actual.';

export type LabelFormat = 'thermal_raw' | 'thermal_pdf' | 'carta';

/** The trimmed barcode, or the SKU when there is none. */
export const labelCode = (v: ProductVariantDto): string => (v.barcode ?? '').trim() || v.sku;

function itemOf(product: ProductWithVariantsDto, variant: ProductVariantDto, qty: number): LabelQueueItem {
  return {
    variantId: variant.id as number,
    productName: product.name,
    variantLabel: variantLabel(variant),
    code: labelCode(variant),
    priceUsd: product.price_list1_usd,
    stock: variant.stock,
    qty,
  };
}

/** Queues `count` labels more of a variant (at least 1); a variant without id is left out. */
export function queueVariant(
  queue: readonly LabelQueueItem[],
  product: ProductWithVariantsDto,
  variant: ProductVariantDto,
  count: number,
): LabelQueueItem[] {
  if (variant.id === null) return [...queue];
  const q = Math.max(1, Math.round(count));
  if (queue.some((i) => i.variantId === variant.id)) {
    return queue.map((i) => (i.variantId === variant.id ? { ...i, qty: i.qty + q } : i));
  }
  return [...queue, itemOf(product, variant, q)];
}

/** The catalogue's "Etiquetas": every saved variant of the product, one label per unit in stock. */
export function queueProduct(queue: readonly LabelQueueItem[], product: ProductWithVariantsDto): LabelQueueItem[] {
  return product.variants.reduce<LabelQueueItem[]>(
    (q, v) => queueVariant(q, product, v, Math.max(1, v.stock)),
    [...queue],
  );
}

/** A recorded batch as a new queue, found by SKU in the loaded catalogue; null when none is found. */
export function queueFromBatch(
  products: readonly ProductWithVariantsDto[],
  batch: MerchandiseBatchDto,
): LabelQueueItem[] | null {
  const items: LabelQueueItem[] = [];
  for (const line of batch.items) {
    for (const product of products) {
      const variant = product.variants.find((v) => v.id !== null && v.sku === line.sku);
      if (variant) {
        items.push(itemOf(product, variant, Math.max(1, line.qty_added)));
        break;
      }
    }
  }
  return items.length ? items : null;
}

/** A typed label count: 1 to 500, an unreadable entry 1. */
export function readLabelQty(text: string): number {
  const n = Number.parseInt(text, 10);
  if (!Number.isFinite(n)) return 1;
  return Math.min(MAX_TYPED_LABELS, Math.max(1, n));
}

export const setQty = (queue: readonly LabelQueueItem[], variantId: number, qty: number): LabelQueueItem[] =>
  queue.map((i) => (i.variantId === variantId ? { ...i, qty } : i));

export const totalLabels = (queue: readonly LabelQueueItem[]): number => queue.reduce((s, i) => s + i.qty, 0);

/** The print request, or null when no item asks for a label. */
export function printRequest(draft: LabelDraft, format: LabelFormat): LabelPrintRequest | null {
  const items = draft.queue.filter((i) => i.qty > 0).map((i) => ({ variant_id: i.variantId, qty: Math.round(i.qty) }));
  if (items.length === 0) return null;
  return { items, format, include_price: draft.includePrice, include_store_name: draft.includeStoreName };
}

/** Variants of active products that are saved and still have no barcode. */
export function missingBarcodes(products: readonly ProductWithVariantsDto[]): number {
  let n = 0;
  for (const p of products) {
    if (!p.active) continue;
    for (const v of p.variants) if (v.id !== null && (v.barcode ?? '').trim() === '') n++;
  }
  return n;
}

/** The queue's codes read again from a fresh catalogue (after codes were generated). */
export function renewCodes(queue: readonly LabelQueueItem[], products: readonly ProductWithVariantsDto[]): LabelQueueItem[] {
  const byId = new Map<number, ProductVariantDto>();
  for (const p of products) for (const v of p.variants) if (v.id !== null) byId.set(v.id, v);
  return queue.map((i) => {
    const v = byId.get(i.variantId);
    return v ? { ...i, code: labelCode(v) } : i;
  });
}
