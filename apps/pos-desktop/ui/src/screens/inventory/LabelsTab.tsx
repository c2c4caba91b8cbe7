// The labels subtab: gives EAN-13 codes to the variants still without one,
// keeps the queue of labels to print and sends it to the thermal printer
// (or, on a phone, to the Bluetooth printing app) or to a PDF.

import { useMemo } from 'react';
import { useAction } from '../../components/useAction';
import { VirtualList } from '../../components/VirtualList';
import {
  assignMissingBarcodes,
  exportBarcodeLabelsEscposB64,
  exportBarcodeLabelsPdfData,
  listProductsWithVariants,
  printBarcodeLabelsThermal,
} from '../../lib/commands';
import { isMobile, savePdfResult, sendLabelsToBluetoothPrinter } from '../../lib/files';
import { useToast } from '../../lib/toast';
import type { ProductWithVariantsDto } from '../../lib/types';
import {
  NOTHING_TO_PRINT,
  printRequest,
  queueVariant,
  renewCodes,
  totalLabels,
  type LabelDraft,
  type LabelFormat,
} from './labelQueue';
import { LabelQueueRow } from './LabelQueueRow';
import { SEARCH_LIMIT, searchVariants, variantLabel, type VariantIndex } from './variantSearch';
import { VariantPickList } from './VariantPickList';

interface LabelsTabProps {
  index: VariantIndex;
  missing: number;
  draft: LabelDraft;
  onDraft: (update: (d: LabelDraft) => LabelDraft) => void;
  reload: () => Promise<void>;
}

const PRINT_BUTTONS: readonly { format: LabelFormat; label: string }[] = [
  { format: 'thermal_raw', label: 'Imprimir Térmica 80mm' },
  { format: 'thermal_pdf', label: 'PDF Rollo 80mm' },
  { format: 'carta', label: 'PDF Hoja Carta (24/hoja)' },
];

async function sendToPrinter(format: LabelFormat, request: NonNullable<ReturnType<typeof printRequest>>): Promise<string> {
  if (format === 'thermal_raw') {
    if (isMobile()) return sendLabelsToBluetoothPrinter(await exportBarcodeLabelsEscposB64(request));
    return printBarcodeLabelsThermal(request);
  }
  return savePdfResult(await exportBarcodeLabelsPdfData(request));
}

export function LabelsTab({ index, missing, draft, onDraft, reload }: LabelsTabProps) {
  const toast = useToast();
  // Giving the missing codes and printing run one at a time.
  const { busy, run } = useAction();
  const hits = useMemo(() => searchVariants(index, draft.search, SEARCH_LIMIT), [index, draft.search]);
  const queued = useMemo(() => new Map(draft.queue.map((i) => [i.variantId, i.qty])), [draft.queue]);
  const total = totalLabels(draft.queue);
  const query = draft.search.trim();

  const setQueue = (update: (q: LabelDraft['queue']) => LabelDraft['queue']) =>
    onDraft((d) => ({ ...d, queue: update(d.queue) }));

  const generateMissing = () =>
    run(
      async () => {
        const count = await assignMissingBarcodes();
        await reload();
        const fresh: ProductWithVariantsDto[] = await listProductsWithVariants();
        setQueue((q) => renewCodes(q, fresh ?? []));
        return count;
      },
      (count) =>
        count > 0 ? `${count} código(s) EAN-13 asignados automáticamente` : 'Todos los productos activos ya tienen código de barras',
    );

  const print = (format: LabelFormat) => {
    if (busy) return;
    const request = printRequest(draft, format);
    if (!request) {
      toast.error(NOTHING_TO_PRINT);
      return;
    }
    void run(() => sendToPrinter(format, request), (done) => done);
  };

  return (
    <div className="inventory-stack">
      <section className="card labels-head" aria-labelledby="labels-title">
        <div>
          <h2 id="labels-title">Códigos de Barras e Impresión de Etiquetas (80mm / Hoja Carta)</h2>
          <p className="muted small">
            Genera números EAN-13 automáticamente para productos sin código de fábrica e imprime barras vectoriales
            legibles por cualquier lector USB, inalámbrico o Bluetooth.
          </p>
        </div>
        <button type="button" className="btn btn-dark" disabled={missing === 0 || busy} onClick={() => void generateMissing()}>
          {missing === 0 ? 'Todo el Catálogo Tiene Código' : `Generar EAN-13 Faltantes (${missing})`}
        </button>
      </section>

      <div className="inventory-columns">
        <section className="card inventory-column" aria-labelledby="labels-pick-title">
          <div className="column-head">
            <div>
              <h2 id="labels-pick-title">1. Seleccionar Productos</h2>
              <p className="muted small">Añade artículos a la cola para elegir cuántas etiquetas imprimir de cada uno.</p>
            </div>
          </div>
          <input
            type="search"
            aria-label="Buscar productos para etiquetas"
            placeholder="Buscar por nombre, SKU, código o talla..."
            value={draft.search}
            onChange={(e) => onDraft((d) => ({ ...d, search: e.target.value }))}
          />
          <VariantPickList
            label="Resultados para etiquetas"
            hits={hits}
            empty={<p className="pick-empty">No hay productos que coincidan con "{query}".</p>}
            detail={(h) => {
              const code = (h.variant.barcode ?? '').trim();
              return (
                <>
                  {variantLabel(h.variant)} · <span className="mono">{code || `${h.variant.sku} (sin EAN)`}</span>
                </>
              );
            }}
            taken={(h) => queued.get(h.variant.id as number)}
            takenText={(qty) => `En cola (${qty})`}
            onPick={(h) => setQueue((q) => queueVariant(q, h.product, h.variant, 1))}
          />
        </section>

        <section className="card inventory-column" aria-labelledby="labels-queue-title">
          <div className="column-head">
            <div>
              <h2 id="labels-queue-title">2. Cola de Impresión ({draft.queue.length})</h2>
              <p className="muted small">Se imprimen las barras reales (EAN-13 o Code 128) listas para escanear.</p>
            </div>
            {draft.queue.length > 0 && (
              <button type="button" className="btn btn-light btn-small" onClick={() => setQueue(() => [])}>
                Vaciar cola
              </button>
            )}
          </div>
          <div className="checkbox-list">
            <label className="checkbox-row">
              <input
                type="checkbox"
                checked={draft.includeStoreName}
                onChange={(e) => onDraft((d) => ({ ...d, includeStoreName: e.target.checked }))}
              />
              <span>Mostrar nombre de la tienda</span>
            </label>
            <label className="checkbox-row">
              <input
                type="checkbox"
                checked={draft.includePrice}
                onChange={(e) => onDraft((d) => ({ ...d, includePrice: e.target.checked }))}
              />
              <span>Mostrar precio en USD ($)</span>
            </label>
          </div>
          {draft.queue.length === 0 ? (
            <p className="empty-note">
              Añade productos de la izquierda o pulsa "Etiquetas" desde el Catálogo o un lote ingresado.
            </p>
          ) : (
            <VirtualList
              className="queue-list"
              label="Cola de impresión"
              items={draft.queue}
              itemKey={(i) => i.variantId}
              estimateHeight={92}
              renderItem={(i) => <LabelQueueRow item={i} onQueue={setQueue} />}
            />
          )}
          <div className="labels-footer">
            <span className="bold">
              Total a imprimir: {total} {total === 1 ? 'etiqueta' : 'etiquetas'}
            </span>
            <p className="muted small">En 80mm usa rollo de ticket o adhesivo continuo; en Carta usa hoja adhesiva (3×8).</p>
            <div className="print-buttons">
              {PRINT_BUTTONS.map((b) => (
                <button
                  key={b.format}
                  type="button"
                  className={`btn btn-small ${b.format === 'carta' ? 'btn-primary' : 'btn-dark'}`}
                  disabled={busy || total === 0}
                  onClick={() => print(b.format)}
                >
                  {b.label}
                </button>
              ))}
            </div>
          </div>
        </section>
      </div>
    </div>
  );
}
