// The columns of the wholesale prices table: the product, its retail
// prices, and its wholesale rule edited in place with the row's save button.

import type { DataColumn } from '../../components/DataTable';
import { MoneyInput } from '../../components/MoneyInput';
import { stackedOnPhones } from '../../components/stackedOnPhones';
import { formatUsd } from '../../lib/format';
import type { ProductWithVariantsDto, WholesaleMode } from '../../lib/types';
import { NumberBox, intOr } from './NumberBox';
import { effectiveEdit, type WholesaleEdit } from './wholesale';

const ROW_MODES: readonly { id: WholesaleMode; label: string }[] = [
  { id: 'none', label: 'Sin mayor' },
  { id: 'unit', label: 'Unidad desde N' },
  { id: 'pack', label: 'Combo exacto (Total)' },
];

export const readMin = intOr(2);

export interface WholesaleColumnInputs {
  dualPrice: boolean;
  pending: ReadonlyMap<number, WholesaleEdit>;
  /** The product whose row is being saved, or null. */
  savingId: number | null;
  edit: (p: ProductWithVariantsDto, patch: Partial<WholesaleEdit>) => void;
  save: (p: ProductWithVariantsDto) => void;
}

export function wholesaleColumns({ dualPrice, pending, savingId, edit, save }: WholesaleColumnInputs) {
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
          value={effectiveEdit(p, pending).mode}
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
        const e = effectiveEdit(p, pending);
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
        const e = effectiveEdit(p, pending);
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
        const e = effectiveEdit(p, pending);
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
      const marked = p.id !== null && pending.has(p.id);
      const saving = p.id !== null && savingId === p.id;
      return (
        <button type="button" className="btn btn-primary btn-small" disabled={!marked || saving} onClick={() => save(p)}>
          {saving ? 'Guardando...' : 'Guardar'}
        </button>
      );
    },
  });
  return stackedOnPhones(list);
}
