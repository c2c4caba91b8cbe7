// The catalogue subtab: every product in the core's order with its prices,
// wholesale rule and variants, and the way to its labels and its editor.
// A filter box above narrows it by name, brand, SKU, barcode, size or colour,
// matching exactly as the counter's search does. Long catalogues draw only
// the rows in view.

import { useDeferredValue, useMemo, useState } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import type { ProductWithVariantsDto } from '../../lib/types';
import { matchesNeedle, productHaystack, searchNeedle } from '../counter/catalogue';
import { detailLine, retailPrices, wholesaleLine } from './catalogueText';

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
  // The box answers each keystroke at once; the list follows when React has time.
  const needle = searchNeedle(useDeferredValue(filter));
  const haystacks = useMemo(() => products.map(productHaystack), [products]);
  const shown = useMemo(
    () => (needle === '' ? products : products.filter((_, i) => matchesNeedle(haystacks[i], needle))),
    [products, haystacks, needle],
  );

  const columns = useMemo(
    () =>
      stackedOnPhones<ProductWithVariantsDto>([
        {
          key: 'model',
          header: 'Modelo / Prenda',
          cell: (p) => (
            <div className="catalogue-model">
              <div className="catalogue-name">{p.name}</div>
              <div className="catalogue-detail">{detailLine(p)}</div>
            </div>
          ),
        },
        {
          key: 'prices',
          header: 'Precios Detal & Mayor',
          cell: (p) => {
            const retail = retailPrices(p, dualPrice);
            const wholesale = wholesaleLine(p, dualPrice);
            return (
              <div className="catalogue-prices">
                <div className="mono bold">{retail.list1}</div>
                {retail.list2 && <div className="mono">{retail.list2}</div>}
                {wholesale && <div className="catalogue-wholesale">{wholesale}</div>}
              </div>
            );
          },
        },
        {
          key: 'variants',
          header: 'Tallas, Colores y Stock',
          cell: (p) => (
            <div className="catalogue-variants">
              {p.variants.map((v, i) => (
                <div className="catalogue-variant" key={v.id ?? `row-${i}`}>
                  <span className="catalogue-variant-name">{[v.size, v.color].join(' / ')}</span>
                  <span className="catalogue-variant-code mono">
                    {v.sku}
                    {v.barcode ? ` · ${v.barcode}` : ''}
                  </span>
                  <span className={`catalogue-variant-stock ${v.stock <= v.min_stock ? 'stock-low' : ''}`}>
                    Stock: {v.stock}
                  </span>
                </div>
              ))}
            </div>
          ),
        },
        {
          key: 'action',
          header: 'Acción',
          align: 'right',
          cell: (p) => (
            <div className="catalogue-actions">
              <button type="button" className="btn btn-light btn-small" onClick={() => onLabels(p)}>
                Etiquetas
              </button>
              <button type="button" className="btn btn-dark btn-small" onClick={() => onEdit(p)}>
                Editar
              </button>
            </div>
          ),
        },
      ] satisfies DataColumn<ProductWithVariantsDto>[]),
    [dualPrice, onLabels, onEdit],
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
      <DataTable
        label="Catálogo de productos"
        className={`catalogue-table ${STACKED_TABLE}`}
        columns={columns}
        rows={shown}
        rowKey={(p, i) => p.id ?? `new-${i}`}
        empty={products.length === 0 ? NO_PRODUCTS : noMatches(filter.trim())}
        virtualizeAbove={60}
        estimateRowHeight={96}
        maxHeight={listBoxHeight()}
      />
    </div>
  );
}
