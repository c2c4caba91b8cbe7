// Lets a DataTable show each row as a card of "label  value" lines on phones
// (below 768 px), where a table of many columns would only scroll sideways.
// Every cell gets its column's header as a label drawn from a data attribute:
// hidden on wider screens, out of the accessible text everywhere (the header
// row already names the columns), so the cells' text stays the value alone.
// Give the DataTable the class STACKED_TABLE too.

import type { DataColumn } from './DataTable';
import './stackedOnPhones.css';

export const STACKED_TABLE = 'stacked-table';

export function stackedOnPhones<T>(columns: readonly DataColumn<T>[]): DataColumn<T>[] {
  return columns.map((c) => ({
    ...c,
    cell: (row: T, index: number) => (
      <>
        {typeof c.header === 'string' && <span className="stacked-label" data-label={c.header} aria-hidden="true" />}
        <span className="stacked-value">{c.cell(row, index)}</span>
      </>
    ),
  }));
}
