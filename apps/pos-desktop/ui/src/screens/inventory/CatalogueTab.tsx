// The catalogue subtab: every product in the core's order with its prices,
// wholesale rule and variants, and the way to its labels and its editor.
// A filter box above narrows it by name, brand, SKU, barcode, size or colour,
// matching exactly as the counter's search does. Long catalogues draw only
// the rows in view.

import { memo, useMemo, useState } from 'react';
import { DataTable } from '../../components/DataTable';
import { STACKED_TABLE } from '../../components/stackedOnPhones';
import type { ProductWithVariantsDto } from '../../lib/types';
import { matchesNeedle, productHaystack, searchNeedle } from '../counter/catalogue';
import { catalogueColumns } from './catalogueColumns';

interface CatalogueTabProps {
  products: readonly ProductWithVariantsDto[];
  dualPrice: boolean;
  onLabels: (product: ProductWithVariantsDto) => void;
  onEdit: (product: ProductWithVariantsDto) => void;
}

/** A long list scrolls in a box about as tall as the window leaves below the screen's head. */
export const listBoxHeight = (): number =>
  typeof window === 'undefined' ? 560 : Math.max(360, window.innerHeight - 220);

export const NO_PRODUCTS = 'Aún no ha cargado productos. Pulse "Nuevo Producto / Tallas".';
export const FILTER_PLACEHOLDER = 'Filtrar por nombre, marca, SKU, código de barras, talla o color...';
export const noMatches = (text: string): string => `Ningún producto coincide con "${text}".`;

export function CatalogueTab({ products, dualPrice, onLabels, onEdit }: CatalogueTabProps) {
  const [filter, setFilter] = useState('');
  // Each keystroke redraws the list at once: the filter is a pass over one
  // text per product and only the rows in view are drawn, so the list keeps
  // up with typing. (Deferring it measured slower: the deferred render waits
  // for frames in between.)
  const needle = searchNeedle(filter);
  // Each product's search text is made once per load, not once per keystroke.
  const haystacks = useMemo(() => products.map(productHaystack), [products]);
  const shown = useMemo(
    () => (needle === '' ? products : products.filter((_, i) => matchesNeedle(haystacks[i], needle))),
    [products, haystacks, needle],
  );

  return (
    <div className="catalogue-tab">
      <div className="catalogue-filter">
        <input
          type="search"
          aria-label="Filtrar catálogo"
          placeholder={FILTER_PLACEHOLDER}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        {needle !== '' && (
          <span className="muted small catalogue-filter-count" aria-live="polite">
            {shown.length} de {products.length}
          </span>
        )}
      </div>
      <CatalogueTable
        rows={shown}
        empty={products.length === 0 ? NO_PRODUCTS : noMatches(filter.trim())}
        dualPrice={dualPrice}
        onLabels={onLabels}
        onEdit={onEdit}
      />
    </div>
  );
}

interface CatalogueTableProps {
  rows: readonly ProductWithVariantsDto[];
  empty: string;
  dualPrice: boolean;
  onLabels: (product: ProductWithVariantsDto) => void;
  onEdit: (product: ProductWithVariantsDto) => void;
}

// Drawn again only when its rows or buttons change, not when the screen around it does.
const CatalogueTable = memo(function CatalogueTable({ rows, empty, dualPrice, onLabels, onEdit }: CatalogueTableProps) {
  const columns = useMemo(() => catalogueColumns(dualPrice, onLabels, onEdit), [dualPrice, onLabels, onEdit]);
  return (
    <DataTable
      label="Catálogo de productos"
      className={`catalogue-table ${STACKED_TABLE}`}
      columns={columns}
      rows={rows}
      rowKey={(p, i) => p.id ?? `new-${i}`}
      empty={empty}
      virtualizeAbove={60}
      estimateRowHeight={96}
      maxHeight={listBoxHeight()}
    />
  );
});
