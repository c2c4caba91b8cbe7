// The kardex as the page filters and words it: the type buttons (the two
// halves of an exchange count as one kind), the day filter over local dates,
// and the text of each movement's type and quantity.

import { localDateOf } from '../../lib/format';
import type { KardexEntryDto } from '../../lib/types';

export type KardexFilter = 'all' | 'purchase' | 'sale' | 'exchange' | 'adjustment';

export const KARDEX_FILTERS: readonly { id: KardexFilter; label: string }[] = [
  { id: 'all', label: 'Todos' },
  { id: 'purchase', label: 'Ingresos' },
  { id: 'sale', label: 'Ventas' },
  { id: 'exchange', label: 'Cambios' },
  { id: 'adjustment', label: 'Ajustes' },
];

const EXCHANGE_TYPES = new Set(['exchange_in', 'exchange_out']);

export function matchesType(row: KardexEntryDto, filter: KardexFilter): boolean {
  if (filter === 'all') return true;
  if (filter === 'exchange') return EXCHANGE_TYPES.has(row.movement_type);
  return row.movement_type === filter;
}

export function filterKardex(rows: readonly KardexEntryDto[], filter: KardexFilter, day: string): KardexEntryDto[] {
  return rows.filter((r) => matchesType(r, filter) && (day === '' || localDateOf(r.created_at) === day));
}

export function movementLabel(type: string): string {
  if (type === 'purchase') return 'Compra / Ingreso';
  if (type === 'sale') return 'Venta';
  if (EXCHANGE_TYPES.has(type)) return 'Cambio';
  return 'Ajuste';
}

export const qtyText = (delta: number): string => (delta > 0 ? `+${delta}` : String(delta));
