// The history of merchandise entries as the restock subtab asks for it: one
// day, a range of days or everything, and which batches are opened. The
// first three batches of a load open by themselves unless the user already
// opened or closed them.

import { displayDate, todayLocalDate } from '../../lib/format';
import type { MerchandiseEntryHistoryDto } from '../../lib/types';

export type HistoryMode = 'day' | 'range' | 'all';

export interface HistoryView {
  mode: HistoryMode;
  day: string;
  from: string;
  to: string;
  data: MerchandiseEntryHistoryDto | null;
  expanded: ReadonlySet<string>;
  /** Batches the user opened or closed by hand. */
  touched: ReadonlySet<string>;
}

export function initialHistory(): HistoryView {
  const today = todayLocalDate();
  return { mode: 'day', day: today, from: today, to: today, data: null, expanded: new Set(), touched: new Set() };
}

export const HISTORY_MODES: readonly { mode: HistoryMode; label: string }[] = [
  { mode: 'day', label: 'Un día' },
  { mode: 'range', label: 'Por rango' },
  { mode: 'all', label: 'Todo' },
];

export interface HistoryQuery {
  mode: HistoryMode;
  day: string;
  from: string;
  to: string;
}

/** The (from, to) dates asked of the core; null for "everything". */
export function historyRange(q: HistoryQuery): [string | null, string | null] {
  if (q.mode === 'day') return [q.day, q.day];
  if (q.mode === 'range') return [q.from, q.to];
  return [null, null];
}

/** The view after a load: the data stored, the first three batches opened unless handled by hand. */
export function withLoaded(view: HistoryView, data: MerchandiseEntryHistoryDto): HistoryView {
  const expanded = new Set(view.expanded);
  for (const batch of data.batches.slice(0, 3)) {
    if (!view.touched.has(batch.batch_key)) expanded.add(batch.batch_key);
  }
  return { ...view, data, expanded };
}

export function toggleBatch(view: HistoryView, key: string): HistoryView {
  const expanded = new Set(view.expanded);
  if (expanded.has(key)) expanded.delete(key);
  else expanded.add(key);
  return { ...view, expanded, touched: new Set(view.touched).add(key) };
}

/** The line under "Mercancía Asignada". */
export function periodText(q: HistoryQuery): string {
  if (q.mode === 'day') return `Día ${displayDate(q.day)}`;
  if (q.mode === 'range') return `${displayDate(q.from)} al ${displayDate(q.to)}`;
  return 'Historial completo';
}

export const plural = (n: number, one: string, many: string): string => (n === 1 ? one : many);
