// A vertical list that stays fast at 50,000 rows: above `virtualizeAbove`
// items only the rows in view (plus a few) are in the page, measured as they
// draw so rows may differ in height; shorter lists are drawn whole. The list
// is its own scroll container, so its parent must bound its height.

import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef, type ReactNode } from 'react';
import './components.css';

export interface VirtualListProps<T> {
  items: readonly T[];
  itemKey: (item: T, index: number) => string | number;
  renderItem: (item: T, index: number) => ReactNode;
  /** A first guess of a row's height in pixels, corrected once drawn. */
  estimateHeight: number;
  /** Lists up to this many items are drawn whole. */
  virtualizeAbove?: number;
  className?: string;
  /** Accessible name of the list. */
  label?: string;
  /** Drawn instead of the rows when there are none. */
  empty?: ReactNode;
  /** Space between rows in pixels. */
  gap?: number;
}

export const VIRTUALIZE_ABOVE = 80;

export function VirtualList<T>({
  items,
  itemKey,
  renderItem,
  estimateHeight,
  virtualizeAbove = VIRTUALIZE_ABOVE,
  className = '',
  label,
  empty,
  gap = 0,
}: VirtualListProps<T>) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = items.length > virtualizeAbove;
  const virtualizer = useVirtualizer({
    count: virtual ? items.length : 0,
    getScrollElement: () => scroller.current,
    estimateSize: () => estimateHeight,
    getItemKey: (index) => itemKey(items[index], index),
    overscan: 6,
  });

  if (items.length === 0) {
    return (
      <div className={`virtual-list ${className}`} role="list" aria-label={label}>
        {empty}
      </div>
    );
  }

  if (!virtual) {
    return (
      <div ref={scroller} className={`virtual-list ${className}`} role="list" aria-label={label}>
        <div className="virtual-list-plain" style={{ gap }}>
          {items.map((item, index) => (
            <div key={itemKey(item, index)} role="listitem">
              {renderItem(item, index)}
            </div>
          ))}
        </div>
      </div>
    );
  }

  const rows = virtualizer.getVirtualItems();
  return (
    <div ref={scroller} className={`virtual-list ${className}`} role="list" aria-label={label}>
      <div className="virtual-list-space" style={{ height: virtualizer.getTotalSize() }}>
        <div className="virtual-list-window" style={{ transform: `translateY(${rows[0]?.start ?? 0}px)` }}>
          {rows.map((row) => (
            <div
              key={row.key}
              role="listitem"
              data-index={row.index}
              ref={virtualizer.measureElement}
              style={{ paddingBottom: row.index < items.length - 1 ? gap : 0 }}
            >
              {renderItem(items[row.index], row.index)}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
