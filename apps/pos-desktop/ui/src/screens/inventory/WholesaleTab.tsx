// The wholesale prices subtab: each product's wholesale rule edited in its
// row and saved one by one, or a quick rule (N pieces, a discount off the
// retail price) applied to every product the filters leave visible, one save
// after another.

import { useMemo, useState } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { MoneyInput } from '../../components/MoneyInput';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { errorText, saveProductWithVariants } from '../../lib/commands';
import { formatUsd, parseAmount } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { CategoryDto, ProductWithVariantsDto, WholesaleMode } from '../../lib/types';
import { listBoxHeight } from './CatalogueTab';
import { NumberBox, intOr } from './NumberBox';
import {
  ALL,
  NO_FILTERED,
  checkRule,
  effectiveEdit,
  hasWholesale,
  ruleRecord,
  rowRecord,
  visibleProducts,
  type RuleMode,
  type StatusFilter,
  type WholesaleDraft,
  type WholesaleEdit,
} from './wholesale';

interface WholesaleTabProps {
  products: readonly ProductWithVariantsDto[];
  categories: readonly CategoryDto[];
  dualPrice: boolean;
  draft: WholesaleDraft;
  onDraft: (update: (d: WholesaleDraft) => WholesaleDraft) => void;
  reload: () => Promise<void>;
}

const ROW_MODES: readonly { id: WholesaleMode; label: string }[] = [
  { id: 'none', label: 'Sin mayor' },
  { id: 'unit', label: 'Unidad desde N' },
  { id: 'pack', label: 'Combo exacto (Total)' },
];

const readMin = intOr(2);
// The page's one reader of typed amounts ("2,5" is 2.5; refused text is 0).
const readDiscount = (text: string): number => parseAmount(text);

export function WholesaleTab({ products, categories, dualPrice, draft, onDraft, reload }: WholesaleTabProps) {
  const toast = useToast();
  const [savingId, setSavingId] = useState<number | null>(null);
  const [applying, setApplying] = useState(false);

  const visible = useMemo(
    () => visibleProducts(products, draft),
    // Only the filter fields of the draft choose the rows, not its pending prices.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [products, draft.search, draft.category, draft.status],
  );
  const withWholesale = useMemo(() => products.filter(hasWholesale).length, [products]);

  const edit = (p: ProductWithVariantsDto, patch: Partial<WholesaleEdit>) => {
    if (p.id === null) return;
    const id = p.id;
    onDraft((d) => {
      const pending = new Map(d.pending);
      pending.set(id, { ...effectiveEdit(p, d.pending), ...patch });
      return { ...d, pending };
    });
  };

  const dropPending = (id: number) =>
    onDraft((d) => {
      const pending = new Map(d.pending);
      pending.delete(id);
      return { ...d, pending };
    });

  const saveRow = async (p: ProductWithVariantsDto) => {
    if (p.id === null || savingId !== null) return;
    const built = rowRecord(p, effectiveEdit(p, draft.pending), dualPrice);
    if ('error' in built) {
      toast.error(built.error);
      return;
    }
    const id = p.id;
    setSavingId(id);
    try {
      await saveProductWithVariants(built.record, false);
      dropPending(id);
      toast.success(`Precio al mayor actualizado: ${p.name}`);
      await reload();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setSavingId(null);
    }
  };

  const applyRule = async () => {
    if (applying) return;
    if (visible.length === 0) {
      toast.error(NO_FILTERED);
      return;
    }
    const refused = checkRule(draft.ruleN, draft.ruleDiscount);
    if (refused) {
      toast.error(refused);
      return;
    }
    setApplying(true);
    let count = 0;
    try {
      for (const p of visible) {
        if (p.id === null) continue;
        await saveProductWithVariants(ruleRecord(p, draft.ruleMode, draft.ruleN, draft.ruleDiscount, dualPrice), false);
        count += 1;
      }
    } catch (e) {
      // Products saved before the failure stay saved; the pending edits stay too.
      toast.error(errorText(e));
      setApplying(false);
      return;
    }
    onDraft((d) => ({ ...d, pending: new Map() }));
    toast.success(`Regla al mayor aplicada a ${count} producto(s).`);
    try {
      await reload();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setApplying(false);
    }
  };

  const columns = useMemo(() => {
    const list: DataColumn<ProductWithVariantsDto>[] = [
      {
        key: 'product',
        header: 'Producto',
        cell: (p) => (
          <div>
            <div className="bold">{p.name}</div>
            <div className="muted small">{p.category}</div>
          </div>
        ),
      },
      {
        key: 'retail',
        header: 'Detal',
        cell: (p) => (
          <div className="mono">
            <div>{formatUsd(p.price_list1_usd)}</div>
            {dualPrice && p.price_list2_usd !== null && <div className="muted small">Div: {formatUsd(p.price_list2_usd)}</div>}
          </div>
        ),
      },
      {
        key: 'mode',
        header: 'Modalidad al Mayor',
        cell: (p) => (
          <select
            aria-label={`Modalidad al Mayor de ${p.name}`}
            value={effectiveEdit(p, draft.pending).mode}
            onChange={(e) => edit(p, { mode: e.target.value as WholesaleMode })}
          >
            {ROW_MODES.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        ),
      },
      {
        key: 'min',
        header: 'Cant. Mín.',
        cell: (p) => {
          const e = effectiveEdit(p, draft.pending);
          return (
            <NumberBox
              min={2}
              className="narrow-number"
              aria-label={`Cantidad mínima de ${p.name}`}
              disabled={e.mode === 'none'}
              value={e.minQty}
              read={readMin}
              onValueChange={(minQty) => edit(p, { minQty })}
            />
          );
        },
      },
      {
        key: 'price1',
        header: dualPrice ? 'Mayor BCV ($)' : 'Precio Mayor ($)',
        cell: (p) => {
          const e = effectiveEdit(p, draft.pending);
          return (
            <MoneyInput
              className="narrow-money"
              aria-label={`Precio mayor de ${p.name}`}
              disabled={e.mode === 'none'}
              value={e.price1}
              onValueChange={(price1) => edit(p, { price1 })}
            />
          );
        },
      },
    ];
    if (dualPrice) {
      list.push({
        key: 'price2',
        header: 'Mayor Divisas ($)',
        cell: (p) => {
          const e = effectiveEdit(p, draft.pending);
          return (
            <MoneyInput
              className="narrow-money"
              aria-label={`Precio mayor en divisas de ${p.name}`}
              disabled={e.mode === 'none'}
              value={e.price2}
              onValueChange={(price2) => edit(p, { price2 })}
            />
          );
        },
      });
    }
    list.push({
      key: 'action',
      header: 'Acción',
      align: 'right',
      cell: (p) => {
        const marked = p.id !== null && draft.pending.has(p.id);
        const saving = p.id !== null && savingId === p.id;
        return (
          <button
            type="button"
            className="btn btn-primary btn-small"
            disabled={!marked || saving}
            onClick={() => void saveRow(p)}
          >
            {saving ? 'Guardando...' : 'Guardar'}
          </button>
        );
      },
    });
    return stackedOnPhones(list);
    // `edit` and `saveRow` read only what is listed here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dualPrice, draft.pending, savingId, products]);

  const setRule = (patch: Partial<Pick<WholesaleDraft, 'ruleMode' | 'ruleN' | 'ruleDiscount'>>) =>
    onDraft((d) => ({ ...d, ...patch }));

  return (
    <div className="inventory-stack">
      <div className="wholesale-cards">
        <div className="figure-card">
          <span className="figure-label">Productos con Mayor Activo</span>
          <span className="figure-value">
            {withWholesale} <span className="muted">/ {products.length}</span>
          </span>
        </div>
        <div className="figure-card rule-card">
          <span className="figure-label">Regla Rápida en Lote (aplica a productos visibles abajo)</span>
          <div className="rule-row">
            <select
              aria-label="Modalidad de la regla"
              value={draft.ruleMode}
              onChange={(e) => setRule({ ruleMode: e.target.value as RuleMode })}
            >
              <option value="unit">Unidad desde N piezas</option>
              <option value="pack">Combo exacto (N por Total $)</option>
            </select>
            <NumberBox
              min={2}
              className="narrow-number"
              placeholder="Cant. mín"
              title="Cantidad mínima de piezas"
              aria-label="Cantidad mínima de piezas"
              value={draft.ruleN}
              read={readMin}
              onValueChange={(ruleN) => setRule({ ruleN })}
            />
            <span className="percent-box">
              <NumberBox
                min={0}
                max={94}
                className="narrow-number"
                placeholder="% Dcto"
                title="Porcentaje de descuento frente al precio detal"
                aria-label="Porcentaje de descuento frente al precio detal"
                value={draft.ruleDiscount}
                read={readDiscount}
                onValueChange={(ruleDiscount) => setRule({ ruleDiscount })}
              />
              %
            </span>
            <button type="button" className="btn btn-dark btn-small" disabled={applying} onClick={() => void applyRule()}>
              {applying ? 'Aplicando...' : `Aplicar (${visible.length})`}
            </button>
          </div>
        </div>
      </div>

      <div className="filter-row">
        <input
          type="search"
          aria-label="Buscar producto"
          placeholder="Buscar producto, categoría o SKU..."
          value={draft.search}
          onChange={(e) => onDraft((d) => ({ ...d, search: e.target.value }))}
        />
        <select
          aria-label="Categoría"
          value={draft.category}
          onChange={(e) => onDraft((d) => ({ ...d, category: e.target.value }))}
        >
          <option value={ALL}>Todas las categorías</option>
          {categories.map((c) => (
            <option key={c.id} value={c.name}>
              {c.name}
            </option>
          ))}
        </select>
        <select
          aria-label="Estado al mayor"
          value={draft.status}
          onChange={(e) => onDraft((d) => ({ ...d, status: e.target.value as StatusFilter }))}
        >
          <option value="all">Todos ({products.length})</option>
          <option value="active">Con Mayor activo ({withWholesale})</option>
          <option value="none">Solo Detal ({products.length - withWholesale})</option>
        </select>
      </div>

      <DataTable
        label="Precios al mayor"
        className={`wholesale-table ${STACKED_TABLE}`}
        columns={columns}
        rows={visible}
        rowKey={(p, i) => p.id ?? `new-${i}`}
        rowClassName={(p) => (p.id !== null && draft.pending.has(p.id) ? 'row-marked' : '')}
        empty="No hay productos que coincidan con el filtro."
        virtualizeAbove={60}
        estimateRowHeight={60}
        maxHeight={listBoxHeight()}
      />
    </div>
  );
}
