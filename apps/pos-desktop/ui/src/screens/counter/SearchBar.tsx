// The counter's search field: typing filters the lists, Enter looks the
// whole text up as a code (a hit clears the field), "×" clears it. On wide
// screens, while the ticket is shown, matching products drop below it with a
// button per variant.

import type { KeyboardEvent } from 'react';
import { VirtualList } from '../../components/VirtualList';
import { formatUsd } from '../../lib/format';
import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';
import { suggestionVariantLabel } from './catalogue';

interface SearchBarProps {
  search: string;
  onSearchChange: (text: string) => void;
  /** Looks the text up as a code without reporting a miss; true when found. */
  onEnterCode: (text: string) => boolean;
  /** Products to suggest, or null when no suggestion list is shown. */
  suggestions: readonly ProductWithVariantsDto[] | null;
  dualPrices: boolean;
  onPick: (product: ProductWithVariantsDto, variant: ProductVariantDto) => void;
}

function SuggestionRow({
  product,
  dualPrices,
  onPick,
}: {
  product: ProductWithVariantsDto;
  dualPrices: boolean;
  onPick: SearchBarProps['onPick'];
}) {
  const list2 = product.price_list2_usd;
  return (
    <div className="suggestion">
      <div className="suggestion-name">{product.name}</div>
      <div className="suggestion-meta">
        {product.category} · {product.brand} · {formatUsd(product.price_list1_usd)}
        {dualPrices ? ' BCV' : ''}
        {list2 !== null && list2 !== undefined ? ` / ${formatUsd(list2)} Divisas` : ''}
      </div>
      <div className="suggestion-variants">
        {product.variants.map((v) => (
          <button
            key={v.id ?? v.sku}
            type="button"
            className="variant-button"
            disabled={v.stock <= 0}
            onClick={() => onPick(product, v)}
          >
            {suggestionVariantLabel(product, v)}
          </button>
        ))}
      </div>
    </div>
  );
}

export function SearchBar({ search, onSearchChange, onEnterCode, suggestions, dualPrices, onPick }: SearchBarProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    if (onEnterCode(search)) {
      e.preventDefault();
      onSearchChange('');
    }
  };
  return (
    <div className="search-bar">
      <div className="search-field">
        <input
          type="search"
          aria-label="Buscar producto"
          placeholder="Buscar por nombre, marca, SKU o código"
          autoComplete="off"
          value={search}
          onChange={(e) => onSearchChange(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {search && (
          <button type="button" className="search-clear" aria-label="Limpiar búsqueda" onClick={() => onSearchChange('')}>
            ×
          </button>
        )}
        <span className="search-hint">Escáner / Enter</span>
      </div>
      {suggestions && (
        <div className="suggestions" role="region" aria-label="Sugerencias">
          <VirtualList
            className="suggestion-list"
            items={suggestions}
            itemKey={(p, i) => p.id ?? `s${i}`}
            estimateHeight={86}
            virtualizeAbove={30}
            empty={<p className="list-empty">No se encontraron productos que coincidan con "{search}".</p>}
            renderItem={(p) => (
              <SuggestionRow
                product={p}
                dualPrices={dualPrices}
                onPick={(prod, v) => {
                  onPick(prod, v);
                  onSearchChange('');
                }}
              />
            )}
          />
        </div>
      )}
    </div>
  );
}
