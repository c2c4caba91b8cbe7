// Lets a DataTable fold a column into another column's cell where its box is
// too narrow for all of them, so the table never scrolls sideways and no
// content is lost: the folded column's header and cell are drawn a second
// time, under the host column's own, and stay hidden until the table's CSS
// folds them. A table that folds gives its box a container
// (`container-type: inline-size` on an ancestor) and, in a container query,
// hides `.data-head-<column>, .data-cell-<column>` and shows `.folded-<column>`.
// Apply it after `stackedOnPhones`, whose labels read the plain headers.

import type { DataColumn } from './DataTable';
import './foldColumns.css';

export interface ColumnFold {
  /** The key of the column that folds. */
  column: string;
  /** The key of the column whose cell takes it, as a line under its own content. */
  into: string;
}

export function foldColumns<T>(columns: readonly DataColumn<T>[], folds: readonly ColumnFold[]): DataColumn<T>[] {
  return columns.map((host) => {
    const guests = folds
      .filter((f) => f.into === host.key)
      .map((f) => columns.find((c) => c.key === f.column))
      .filter((c): c is DataColumn<T> => c !== undefined);
    if (guests.length === 0) return host;
    return {
      ...host,
      header: (
        <>
          {host.header}
          {guests.map((g) => (
            <span key={g.key} className={`folded folded-${g.key}`}>
              {g.header}
            </span>
          ))}
        </>
      ),
      cell: (row: T, index: number) => (
        <>
          {host.cell(row, index)}
          {guests.map((g) => (
            <div key={g.key} className={`folded folded-${g.key}`}>
              {g.cell(row, index)}
            </div>
          ))}
        </>
      ),
    };
  });
}
