// A branch's stock: the live stock of this store, or the stock the head
// office assigned to a remote branch. Owners and supervisors edit a remote
// branch's stock in the boxes: a row's "Guardar" saves that row, "Guardar
// cambios (n)" every changed row at once; numbers typed in other rows stay.

import { useMemo } from 'react';
import { DataTable, type DataColumn } from '../../components/DataTable';
import { STACKED_TABLE, stackedOnPhones } from '../../components/stackedOnPhones';
import { formatUsd, selectOnFocus } from '../../lib/format';
import type { BranchInventoryItemDto, BranchSummaryDto } from '../../lib/types';
import { filterInventory, stockEdited, variantText } from './branchRules';

interface BranchInventoryTabProps {
  branch: BranchSummaryDto;
  rows: readonly BranchInventoryItemDto[];
  search: string;
  onSearch: (text: string) => void;
  /** Remote branch and an owner or supervisor: the stock cells are boxes. */
  editable: boolean;
  edits: Readonly<Record<string, string>>;
  onEdit: (variantUuid: string, text: string) => void;
  onSave: (row: BranchInventoryItemDto) => void;
  /** Saves every row whose box differs from its loaded stock. */
  onSaveAll: () => void;
  busy: boolean;
}

export function BranchInventoryTab({
  branch,
  rows,
  search,
  onSearch,
  editable,
  edits,
  onEdit,
  onSave,
  onSaveAll,
  busy,
}: BranchInventoryTabProps) {
  const shown = useMemo(() => filterInventory(rows, search), [rows, search]);
  const changed = useMemo(
    () => (editable ? rows.filter((r) => stockEdited(edits[r.variant_uuid], r.stock)).length : 0),
    [editable, rows, edits],
  );
  const stockHeader = `Stock en ${branch.code}`;
  const columns: DataColumn<BranchInventoryItemDto>[] = [
    { key: 'sku', header: 'SKU', cell: (r) => <span className="mono">{r.sku}</span> },
    { key: 'product', header: 'Producto', cell: (r) => <span className="bold">{r.product_name}</span> },
    { key: 'variant', header: 'Variante', cell: (r) => variantText(r.size, r.color) },
    {
      key: 'price',
      header: 'Precio ($)',
      align: 'right',
      cell: (r) => <span className="mono branch-nowrap">{formatUsd(r.price_list1_usd)}</span>,
    },
    {
      key: 'stock',
      header: stockHeader,
      align: 'right',
      cell: (r) =>
        editable ? (
          <input
            className="branch-stock-box mono"
            type="number"
            min={0}
            step={1}
            inputMode="numeric"
            aria-label={`${stockHeader} · ${r.sku}`}
            value={edits[r.variant_uuid] ?? '0'}
            onFocus={selectOnFocus}
            onChange={(e) => onEdit(r.variant_uuid, e.target.value)}
          />
        ) : (
          <span className="mono bold">{r.stock}</span>
        ),
    },
  ];
  if (editable) {
    columns.push({
      key: 'action',
      header: 'Acción',
      align: 'center',
      cell: (r) => (
        <button
          type="button"
          className="btn btn-primary btn-small"
          disabled={busy || !stockEdited(edits[r.variant_uuid], r.stock)}
          onClick={() => onSave(r)}
        >
          Guardar
        </button>
      ),
    });
  }

  return (
    <div className="branch-tab-body">
      <div className="branch-search-row">
        <input
          type="search"
          className="branch-search"
          aria-label="Buscar producto o SKU"
          placeholder="Buscar producto o SKU..."
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
        {editable && (
          <button type="button" className="btn btn-primary btn-small" disabled={busy || changed === 0} onClick={onSaveAll}>
            Guardar cambios ({changed})
          </button>
        )}
      </div>
      {branch.is_local && (
        <p className="muted small">
          Stock en vivo de esta tienda. Para registrar entradas o ajustes utilice la pestaña Stock / Inventario.
        </p>
      )}
      <DataTable
        label={`Inventario de ${branch.code}`}
        columns={stackedOnPhones(columns)}
        className={STACKED_TABLE}
        rows={shown}
        rowKey={(r, i) => r.variant_uuid || `row-${i}`}
        empty="Sin productos registrados en esta sucursal."
      />
    </div>
  );
}
