// The wholesale prices subtab: each product's wholesale rule edited in its
// row and saved one by one, or a quick rule (N pieces, a discount off the
// retail price) applied to every product the filters leave visible, one save
// after another.

import { useMemo } from 'react';
import { DataTable } from '../../components/DataTable';
import { STACKED_TABLE } from '../../components/stackedOnPhones';
import type { CategoryDto, ProductWithVariantsDto } from '../../lib/types';
import { listBoxHeight } from './CatalogueTab';
import { useWholesale, type WholesaleInputs } from './useWholesale';
import { ALL, type StatusFilter } from './wholesale';
import { wholesaleColumns } from './wholesaleColumns';
import { WholesaleRuleCard } from './WholesaleRuleCard';

interface WholesaleTabProps extends WholesaleInputs {
  categories: readonly CategoryDto[];
}

export function WholesaleTab(props: WholesaleTabProps) {
  const { products, categories, dualPrice, draft, onDraft } = props;
  const w = useWholesale(props);

  const columns = useMemo(
    () => wholesaleColumns({ dualPrice, pending: draft.pending, savingId: w.savingId, edit: w.edit, save: w.saveRow }),
    // `saveRow` reads only what is listed here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [dualPrice, draft.pending, w.savingId, w.edit, products],
  );

  return (
    <div className="inventory-stack">
      <WholesaleRuleCard
        draft={draft}
        productCount={products.length}
        withWholesale={w.withWholesale}
        visibleCount={w.visible.length}
        applying={w.applying}
        onRule={w.setRule}
        onApply={w.applyRule}
      />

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
          <option value="active">Con Mayor activo ({w.withWholesale})</option>
          <option value="none">Solo Detal ({products.length - w.withWholesale})</option>
        </select>
      </div>

      <DataTable<ProductWithVariantsDto>
        label="Precios al mayor"
        className={`wholesale-table ${STACKED_TABLE}`}
        columns={columns}
        rows={w.visible}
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
