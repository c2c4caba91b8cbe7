// The filtered catalogue as product cards, virtualised so 50,000 variants
// scroll without freezing the page.

import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';
import { VirtualList } from '../../components/VirtualList';
import { ProductCard } from './ProductCard';

interface ProductCardListProps {
  products: readonly ProductWithVariantsDto[];
  bcvRate: number;
  dualPrices: boolean;
  inCart: ReadonlyMap<number, number>;
  emptyText: string;
  onAdd: (product: ProductWithVariantsDto, variant: ProductVariantDto) => void;
  className?: string;
}

export function ProductCardList({ products, bcvRate, dualPrices, inCart, emptyText, onAdd, className = '' }: ProductCardListProps) {
  return (
    <VirtualList
      className={`product-card-list ${className}`}
      label="Productos"
      items={products}
      itemKey={(p, i) => p.id ?? `p${i}`}
      estimateHeight={78}
      gap={8}
      empty={<p className="list-empty">{emptyText}</p>}
      renderItem={(p) => (
        <ProductCard product={p} bcvRate={bcvRate} dualPrices={dualPrices} inCart={inCart} onAdd={onAdd} />
      )}
    />
  );
}
