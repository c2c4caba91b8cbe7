// The first six rows as they will be stored, with the count of complete and
// incomplete rows, and every row that meets a product already in the
// catalogue: which product it updates (or leaves alone when duplicates are
// skipped), with a warning when only the barcode tied it to a product of
// another name.

import { DataTable, type DataColumn } from '../../components/DataTable';
import { formatUsd } from '../../lib/format';
import type { BulkImportProductRow } from '../../lib/types';
import {
  barcodeMark,
  destinationText,
  matchesSummary,
  matchLine,
  UNCHANGED,
  type DuplicateMode,
  type MatchesByRow,
} from './importMatches';
import type { ImportRows } from './importRows';

export const PREVIEW_ROWS = 6;
/** Entries of the list of matched rows shown at most; the rest are counted. */
export const LISTED_MATCHES = 50;

interface PreviewRow {
  row: BulkImportProductRow;
  index: number;
}

function columns(matches: MatchesByRow, mode: DuplicateMode): DataColumn<PreviewRow>[] {
  // A blank cell: a new product takes the default, an existing one keeps its value.
  const blank = (index: number, fallback: string) => (matches.has(index) ? UNCHANGED : fallback);
  return [
    { key: 'sku', header: 'SKU', cell: ({ row }) => <span className="mono">{row.sku ?? 'Auto'}</span> },
    { key: 'name', header: 'Producto', cell: ({ row }) => row.name, className: 'bulk-preview-name' },
    { key: 'category', header: 'Categoría', cell: ({ row, index }) => row.category ?? blank(index, 'General') },
    {
      key: 'variant',
      header: 'Talla/Color',
      cell: ({ row, index }) => `${row.size ?? blank(index, 'Única')} / ${row.color ?? blank(index, 'Estándar')}`,
    },
    {
      key: 'cost',
      header: 'Costo',
      cell: ({ row, index }) => (row.cost_usd === null ? blank(index, formatUsd(0)) : formatUsd(row.cost_usd)),
      align: 'right',
    },
    { key: 'price', header: 'Venta (USD)', cell: ({ row }) => formatUsd(row.price_list1_usd), align: 'right' },
    { key: 'stock', header: 'Stock', cell: ({ row, index }) => row.stock ?? blank(index, '0'), align: 'right' },
    {
      key: 'destination',
      header: 'Destino',
      cell: ({ index }) => {
        const match = matches.get(index);
        return (
          <>
            <span>{destinationText(match, mode)}</span>
            {match?.foreignBarcode && <span className="bulk-match-warning">{barcodeMark(match.productName)}</span>}
          </>
        );
      },
    },
  ];
}

interface PreviewTableProps {
  built: ImportRows;
  matches: MatchesByRow;
  mode: DuplicateMode;
}

export function PreviewTable({ built, matches, mode }: PreviewTableProps) {
  const first = built.valid.slice(0, PREVIEW_ROWS).map((row, index) => ({ row, index }));
  const matched = [...matches.values()].sort((a, b) => a.rowNumber - b.rowNumber);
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
        columns={columns(matches, mode)}
        rows={first}
        rowKey={(r) => r.index}
        empty="Asigna las columnas de Nombre y Precio Venta para previsualizar los productos."
      />
      {matched.length > 0 && (
        <div className="bulk-matches" aria-label="Filas que ya existen">
          <p className="bold small">{matchesSummary(matched.length, mode)}</p>
          <ul>
            {matched.slice(0, LISTED_MATCHES).map((m) => (
              <li key={m.rowNumber} className={m.foreignBarcode ? 'bulk-match-foreign' : undefined}>
                {matchLine(m)}
                {m.foreignBarcode && <span className="bulk-match-warning">{barcodeMark(m.productName)}</span>}
              </li>
            ))}
          </ul>
          {matched.length > LISTED_MATCHES && <p className="muted small">y {matched.length - LISTED_MATCHES} más.</p>}
        </div>
      )}
    </section>
  );
}
