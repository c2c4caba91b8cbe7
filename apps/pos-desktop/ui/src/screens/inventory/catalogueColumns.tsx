// The columns of the catalogue table: the product, its retail and wholesale
// prices, its variants with their codes and stock, and its two buttons.
// Each cell is drawn once per product record and kept: a keystroke in the
// filter then draws only the rows that come into view, while the rows that
// stay are left as they are.

import type { ReactNode } from 'react';
import type { DataColumn } from '../../components/DataTable';
import { stackedOnPhones } from '../../components/stackedOnPhones';
import type { ProductWithVariantsDto } from '../../lib/types';
import { detailLine, retailPrices, wholesaleLine } from './catalogueText';

type Product = ProductWithVariantsDto;

/** `draw` run once per product record (a reload brings new records, so they are drawn again). */
function keptPerProduct(draw: (p: Product, index: number) => ReactNode): (p: Product, index: number) => ReactNode {
  const kept = new WeakMap<Product, ReactNode>();
  return (p, index) => {
    if (!kept.has(p)) kept.set(p, draw(p, index));
    return kept.get(p);
  };
}

export function catalogueColumns(
  dualPrice: boolean,
  onLabels: (product: Product) => void,
  onEdit: (product: Product) => void,
): DataColumn<Product>[] {
  const columns: DataColumn<Product>[] = [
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
  ];
  return stackedOnPhones(columns).map((c) => ({ ...c, cell: keptPerProduct(c.cell) }));
}
