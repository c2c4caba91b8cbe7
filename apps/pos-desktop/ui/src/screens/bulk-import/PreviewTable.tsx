// The first six rows as they will be stored, with the count of complete and
// incomplete rows.

import { DataTable, type DataColumn } from '../../components/DataTable';
import { formatUsd } from '../../lib/format';
import type { BulkImportProductRow } from '../../lib/types';
import type { ImportRows } from './importRows';

export const PREVIEW_ROWS = 6;

const COLUMNS: readonly DataColumn<BulkImportProductRow>[] = [
  { key: 'sku', header: 'SKU', cell: (r) => <span className="mono">{r.sku ?? 'Auto'}</span> },
  { key: 'name', header: 'Producto', cell: (r) => r.name, className: 'bulk-preview-name' },
  { key: 'category', header: 'Categoría', cell: (r) => r.category },
  { key: 'variant', header: 'Talla/Color', cell: (r) => `${r.size} / ${r.color}` },
  { key: 'cost', header: 'Costo', cell: (r) => formatUsd(r.cost_usd), align: 'right' },
  { key: 'price', header: 'Venta (USD)', cell: (r) => formatUsd(r.price_list1_usd), align: 'right' },
  { key: 'stock', header: 'Stock', cell: (r) => r.stock, align: 'right' },
];

export function PreviewTable({ built }: { built: ImportRows }) {
  return (
    <section className="bulk-section" aria-labelledby="bulk-preview-title">
      <div className="bulk-preview-head">
        <h3 id="bulk-preview-title">2. Vista Previa (primeras 6 filas listas para cargar)</h3>
        <div className="badge-row">
          <span className="badge badge-emerald">{built.valid.length} válida(s)</span>
          {built.incomplete > 0 && <span className="badge bulk-badge-amber">{built.incomplete} incompleta(s) (se omitirán)</span>}
        </div>
      </div>
      <DataTable
        label="Vista previa de la importación"
        columns={COLUMNS}
        rows={built.valid.slice(0, PREVIEW_ROWS)}
        rowKey={(_, i) => i}
        empty="Asigna las columnas de Nombre y Precio Venta para previsualizar los productos."
      />
    </section>
  );
}
