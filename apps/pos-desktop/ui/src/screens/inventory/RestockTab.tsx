// The merchandise entry subtab: find the variants that arrived (by text or
// by scanning a code into the search box), say how many came of each and at
// what cost, record them as one entry, and see the entries of a day or range.

import { useMemo, type ReactNode } from 'react';
import { useAction } from '../../components/useAction';
import { recordMerchandiseEntry } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import { plural } from './entryHistory';
import { RestockLineRow } from './RestockLineRow';
import { addToRestock, entryRequest, totalUnits, type RestockDraft, type RestockLine } from './restock';
import { SEARCH_LIMIT, pickOnEnter, searchVariants, variantLabel, type VariantIndex } from './variantSearch';
import { VariantPickList } from './VariantPickList';

/** The notice for an Enter (or a scan) whose text no product or variant carries. */
export const unknownCodeMessage = (code: string): string => `Código no registrado: ${code}`;

interface RestockTabProps {
  index: VariantIndex;
  draft: RestockDraft;
  onDraft: (update: (d: RestockDraft) => RestockDraft) => void;
  onNewProduct: () => void;
  /** Reloads the screen after a recorded entry (the history on today, unless it shows everything). */
  onRecorded: () => void;
  history: ReactNode;
}

export function RestockTab({ index, draft, onDraft, onNewProduct, onRecorded, history }: RestockTabProps) {
  const toast = useToast();
  const { busy, run } = useAction();
  const hits = useMemo(() => searchVariants(index, draft.search, SEARCH_LIMIT), [index, draft.search]);
  const listed = useMemo(() => new Map(draft.lines.map((l) => [l.variantId, l.qtyAdded])), [draft.lines]);

  const setLine = (variantId: number, patch: Partial<RestockLine>) =>
    onDraft((d) => ({ ...d, lines: d.lines.map((l) => (l.variantId === variantId ? { ...l, ...patch } : l)) }));

  // The button is busy while the entry is recorded; the reload after it runs on its own.
  const record = async () => {
    if (busy) return;
    const built = entryRequest(draft);
    if ('error' in built) {
      toast.error(built.error);
      return;
    }
    const units = await run(() => recordMerchandiseEntry(built.request));
    if (units === undefined) return;
    const n = built.request.items.length;
    toast.success(`Ingreso registrado: +${units} unidades en ${n} producto(s)`);
    onDraft((d) => ({ ...d, lines: [], note: '' }));
    onRecorded();
  };

  const units = totalUnits(draft.lines);
  const count = draft.lines.length;
  const query = draft.search.trim();

  return (
    <div className="inventory-stack">
      <div className="inventory-columns restock-columns">
        <section className="card inventory-column" aria-labelledby="restock-pick-title">
          <div className="column-head">
            <div>
              <h2 id="restock-pick-title">1. Seleccionar Mercancía que Llegó</h2>
              <p className="muted small">Agrega productos ya registrados o crea uno nuevo si es mercancía nueva.</p>
            </div>
            <button type="button" className="btn btn-light btn-small" onClick={onNewProduct}>
              + Producto Nuevo
            </button>
          </div>
          <input
            type="search"
            aria-label="Buscar mercancía"
            placeholder="Buscar por nombre, SKU, código o talla (Enter agrega)..."
            value={draft.search}
            onChange={(e) => onDraft((d) => ({ ...d, search: e.target.value }))}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              const hit = pickOnEnter(index, draft.search);
              if (hit) {
                onDraft((d) => ({ ...d, lines: addToRestock(d.lines, hit), search: '' }));
              } else if (query !== '' && hits.length === 0) {
                // A code nothing carries (usually a scan): say so and clear the
                // box, so the next scan is not glued onto it.
                toast.error(unknownCodeMessage(query));
                onDraft((d) => ({ ...d, search: '' }));
              }
            }}
          />
          <VariantPickList
            label="Resultados de mercancía"
            hits={hits}
            empty={
              <div className="pick-empty">
                <p>No se encontraron productos con "{query}".</p>
                <button type="button" className="btn btn-primary btn-small" onClick={onNewProduct}>
                  Crear producto nuevo
                </button>
              </div>
            }
            detail={(h) => (
              <>
                {variantLabel(h.variant)} · <span className="mono">{h.variant.sku}</span> · Stock:{h.variant.stock}
              </>
            )}
            taken={(h) => listed.get(h.variant.id as number)}
            takenText={(qty) => `En lista (+${qty})`}
            onPick={(h) => onDraft((d) => ({ ...d, lines: addToRestock(d.lines, h) }))}
          />
        </section>

        <section className="card inventory-column" aria-labelledby="restock-list-title">
          <div className="column-head">
            <div>
              <h2 id="restock-list-title">2. Lista de Mercancía Recibida ({count})</h2>
              <p className="muted small">
                Indica la cantidad que llegó de cada producto para sumarla al inventario de una sola vez.
              </p>
            </div>
            {count > 0 && (
              <button type="button" className="btn btn-light btn-small" onClick={() => onDraft((d) => ({ ...d, lines: [] }))}>
                Vaciar lista
              </button>
            )}
          </div>
          <label className="field">
            <span>Proveedor / Nro. Factura o Nota de Compra (opcional)</span>
            <input
              type="text"
              placeholder="Ej: Factura #0482 - Distribuidora Centro"
              value={draft.note}
              onChange={(e) => onDraft((d) => ({ ...d, note: e.target.value }))}
            />
          </label>
          {count === 0 ? (
            <p className="empty-note">
              Selecciona productos existentes de la izquierda con "+ Añadir" para armar tu ingreso de mercancía.
            </p>
          ) : (
            <ul className="row-list" aria-label="Mercancía recibida">
              {draft.lines.map((l) => (
                <RestockLineRow
                  key={l.variantId}
                  line={l}
                  onChange={(patch) => setLine(l.variantId, patch)}
                  onRemove={() => onDraft((d) => ({ ...d, lines: d.lines.filter((x) => x.variantId !== l.variantId) }))}
                />
              ))}
            </ul>
          )}
          <div className="restock-footer">
            <span className="bold">
              Total a ingresar: +{units} unidades ({count} {plural(count, 'producto', 'productos')})
            </span>
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy || count === 0}
              onClick={() => void record()}
            >
              {busy ? 'Registrando...' : 'Registrar Ingreso al Inventario'}
            </button>
          </div>
        </section>
      </div>
      {history}
    </div>
  );
}
