// The cart's lines at list-1 prices (the totals block shows what the core
// priced): a table from 768 px wide, compact rows below. The table always
// fits its box: where the box is narrow (the counter's left column up to
// about 1250 px, the ticket tab below 1024 px) the size column, and where it
// is narrower still the unit-price column, fold into the garment's cell
// (counter.css) with all they hold, the SKU and the list-2 price included,
// so the total and the remove button stay in view.

import { DataTable, type DataColumn } from '../../components/DataTable';
import { foldColumns } from '../../components/foldColumns';
import { formatBs, formatUsd } from '../../lib/format';
import type { Cart, PosCartLine } from './cart';

interface CartLinesProps {
  cart: Cart;
  bcvRate: number;
  dualPrices: boolean;
  wide: boolean;
  onChange: (variantId: number, delta: number) => void;
}

const idOf = (l: PosCartLine): number => l.variant.id as number;

function QtyButtons({ line, onChange }: { line: PosCartLine; onChange: CartLinesProps['onChange'] }) {
  return (
    <div className="qty-buttons">
      <button type="button" className="qty-button" onClick={() => onChange(idOf(line), -1)}>
        −
      </button>
      <span className="qty-value mono" aria-label="Cantidad">
        {line.qty}
      </span>
      <button type="button" className="qty-button" onClick={() => onChange(idOf(line), +1)}>
        +
      </button>
    </div>
  );
}

function RemoveButton({ line, onChange }: { line: PosCartLine; onChange: CartLinesProps['onChange'] }) {
  return (
    <button
      type="button"
      className="remove-button"
      title="Eliminar de la cuenta"
      aria-label="Eliminar de la cuenta"
      onClick={() => onChange(idOf(line), -line.qty)}
    >
      ×
    </button>
  );
}

// In the order they fold as the cart's box narrows.
const CART_FOLDS = [
  { column: 'variant', into: 'product' },
  { column: 'price', into: 'product' },
];

export function CartLines({ cart, bcvRate, dualPrices, wide, onChange }: CartLinesProps) {
  if (!wide) {
    return (
      <ul className="row-list" aria-label="Prendas en cuenta">
        {cart.map((l) => (
          <li key={idOf(l)} className="cart-row">
            <div className="cart-row-text">
              <div className="cart-row-name">{l.product.name}</div>
              <div className="muted small">
                {l.variant.size} / {l.variant.color}
              </div>
            </div>
            <div className="cart-row-amount mono bold">{formatUsd(l.product.price_list1_usd * l.qty)}</div>
            <div className="cart-row-actions">
              <QtyButtons line={l} onChange={onChange} />
              <RemoveButton line={l} onChange={onChange} />
            </div>
          </li>
        ))}
      </ul>
    );
  }

  const columns: DataColumn<PosCartLine>[] = [
    {
      key: 'product',
      header: 'Prenda / Modelo',
      cell: (l) => (
        <>
          <div className="bold">{l.product.name}</div>
          <div className="muted small">
            {l.product.category}
            {l.product.brand ? ` · ${l.product.brand}` : ''}
          </div>
        </>
      ),
    },
    {
      key: 'variant',
      header: 'Talla & Color',
      cell: (l) => (
        <>
          <div>
            {l.variant.size} / {l.variant.color}
          </div>
          <div className="muted small mono">{l.variant.sku}</div>
        </>
      ),
    },
    {
      key: 'price',
      header: 'Precio Unit.',
      align: 'right',
      cell: (l) => (
        <>
          <div className="mono">{formatUsd(l.product.price_list1_usd)}</div>
          {dualPrices && l.product.price_list2_usd !== null && l.product.price_list2_usd !== undefined && (
            <div className="muted small mono">Div: {formatUsd(l.product.price_list2_usd)}</div>
          )}
        </>
      ),
    },
    { key: 'qty', header: 'Cantidad', align: 'center', cell: (l) => <QtyButtons line={l} onChange={onChange} /> },
    {
      key: 'total',
      header: 'Total',
      align: 'right',
      cell: (l) => (
        <>
          <div className="mono bold">{formatUsd(l.product.price_list1_usd * l.qty)}</div>
          <div className="muted small mono">{formatBs(l.product.price_list1_usd * l.qty * bcvRate)}</div>
        </>
      ),
    },
    { key: 'remove', header: '', align: 'center', cell: (l) => <RemoveButton line={l} onChange={onChange} /> },
  ];
  return (
    <DataTable
      className="cart-table"
      label="Prendas en cuenta"
      columns={foldColumns(columns, CART_FOLDS)}
      rows={cart}
      rowKey={(l) => idOf(l)}
    />
  );
}
