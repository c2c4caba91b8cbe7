// One product of the catalogue: name, category (and size when it has a
// single non-default variant), units on hand, the list-2 price when dual
// prices are shown, the list-1 price in dollars and bolivars, and the
// buttons that put a variant in the cart with the quantity already there.

import { memo } from 'react';
import { formatBs, formatUsd } from '../../lib/format';
import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';
import { availableUnits, cardVariantLabel, isDefaultVariant } from './catalogue';

export interface ProductCardProps {
  product: ProductWithVariantsDto;
  bcvRate: number;
  dualPrices: boolean;
  /** Quantity in the cart per variant id. */
  inCart: ReadonlyMap<number, number>;
  onAdd: (product: ProductWithVariantsDto, variant: ProductVariantDto) => void;
}

function InCartBadge({ qty }: { qty: number }) {
  if (qty <= 0) return null;
  return (
    <span className="in-cart-badge" aria-label={`${qty} en el ticket`}>
      {qty}
    </span>
  );
}

function ProductCardView({ product, bcvRate, dualPrices, inCart, onAdd }: ProductCardProps) {
  const variants = product.variants;
  const single = variants.length === 1 ? variants[0] : null;
  const qtyOf = (v: ProductVariantDto) => (v.id === null ? 0 : (inCart.get(v.id) ?? 0));
  return (
    <article className="product-card" aria-label={product.name}>
      <div className="product-card-top">
        <div className="product-card-text">
          <div className="product-card-name">{product.name}</div>
          <div className="product-card-meta">
            {product.category}
            {single && !isDefaultVariant(single) ? ` · ${single.size}` : ''}
            {' · '}
            {availableUnits(product)} disp.
            {dualPrices && product.price_list2_usd !== null && product.price_list2_usd !== undefined && (
              <>
                {' · '}
                <span className="product-card-div">Divisas: {formatUsd(product.price_list2_usd)}</span>
              </>
            )}
          </div>
        </div>
        <div className="product-card-price">
          <span className="mono bold">{formatUsd(product.price_list1_usd)}</span>
          <span className="mono muted small">{formatBs(product.price_list1_usd * bcvRate)}</span>
        </div>
        {single && (
          <button
            type="button"
            className="add-button"
            disabled={single.stock <= 0}
            title={single.stock <= 0 ? 'Sin stock' : 'Agregar al ticket'}
            aria-label={single.stock <= 0 ? 'Sin stock' : 'Agregar al ticket'}
            onClick={() => onAdd(product, single)}
          >
            +
            <InCartBadge qty={qtyOf(single)} />
          </button>
        )}
      </div>
      {variants.length > 1 && (
        <div className="variant-buttons">
          {variants.map((v) => (
            <button
              key={v.id ?? v.sku}
              type="button"
              className="variant-button"
              disabled={v.stock <= 0}
              onClick={() => onAdd(product, v)}
            >
              {cardVariantLabel(product, v)} <span className="muted">({v.stock})</span>
              <InCartBadge qty={qtyOf(v)} />
            </button>
          ))}
        </div>
      )}
    </article>
  );
}

export const ProductCard = memo(ProductCardView);
