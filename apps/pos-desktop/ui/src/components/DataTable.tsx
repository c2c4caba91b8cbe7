// A table of records with declared columns: header text, cell content,
// alignment and an optional class (e.g. to hide a column on phones). Up to
// `virtualizeAbove` rows it is a plain table; longer lists draw only the rows
// in view inside a scroll box of `maxHeight` pixels, with spacer rows above
// and below, so a table of 50,000 rows stays fast. The box scrolls sideways
// when the columns are wider than the screen.

import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef, type ReactNode } from 'react';
import './components.css';

export interface DataColumn<T> {
  /** Unique among the columns; also the cell's class suffix. */
  key: string;
  header: ReactNode;
  cell: (row: T, index: number) => ReactNode;
  align?: 'left' | 'right' | 'center';
  className?: string;
}

export interface DataTableProps<T> {
  columns: readonly DataColumn<T>[];
  rows: readonly T[];
  rowKey: (row: T, index: number) => string | number;
  /** Accessible name of the table. */
  label: string;
  /** Shown in one full-width row when there are no rows. */
  empty?: ReactNode;
  rowClassName?: (row: T, index: number) => string;
  onRowClick?: (row: T, index: number) => void;
  virtualizeAbove?: number;
  /** Height of the scroll box of a long table, in pixels. */
  maxHeight?: number;
  /** A first guess of a row's height in pixels for long tables. */
  estimateRowHeight?: number;
  className?: string;
}

export function DataTable<T>({
  columns,
  rows,
  rowKey,
  label,
  empty = 'Sin registros',
  rowClassName,
  onRowClick,
  virtualizeAbove = 200,
  maxHeight = 560,
  estimateRowHeight = 44,
  className = '',
}: DataTableProps<T>) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = rows.length > virtualizeAbove;
  const virtualizer = useVirtualizer({
    count: virtual ? rows.length : 0,
    getScrollElement: () => scroller.current,
    estimateSize: () => estimateRowHeight,
    getItemKey: (index) => rowKey(rows[index], index),
    overscan: 10,
  });

  const drawRow = (row: T, index: number, measure?: (el: Element | null) => void) => (
    <tr
      key={rowKey(row, index)}
      ref={measure}
      data-index={index}
      className={`${onRowClick ? 'data-row-clickable' : ''} ${rowClassName?.(row, index) ?? ''}`}
      onClick={onRowClick ? () => onRowClick(row, index) : undefined}
    >
      {columns.map((c) => (
        <td key={c.key} className={`data-cell data-cell-${c.key} align-${c.align ?? 'left'} ${c.className ?? ''}`}>
          {c.cell(row, index)}
        </td>
      ))}
    </tr>
  );

  let body: ReactNode;
  if (rows.length === 0) {
    body = (
      <tr>
        <td className="data-empty" colSpan={columns.length}>
          {empty}
        </td>
      </tr>
    );
  } else if (!virtual) {
    body = rows.map((row, index) => drawRow(row, index));
  } else {
    const items = virtualizer.getVirtualItems();
    const top = items[0]?.start ?? 0;
    const bottom = virtualizer.getTotalSize() - (items.at(-1)?.end ?? 0);
    body = (
      <>
        {top > 0 && <tr aria-hidden="true" style={{ height: top }} />}
        {items.map((item) => drawRow(rows[item.index], item.index, virtualizer.measureElement))}
        {bottom > 0 && <tr aria-hidden="true" style={{ height: bottom }} />}
      </>
    );
  }

  return (
    <div ref={scroller} className={`data-table-box ${className}`} style={virtual ? { maxHeight } : undefined}>
      <table className="data-table" aria-label={label}>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.key} scope="col" className={`data-head-${c.key} align-${c.align ?? 'left'} ${c.className ?? ''}`}>
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{body}</tbody>
      </table>
    </div>
  );
}
