// The second step: which column feeds each field, how prices and existing
// codes are taken, a preview of the rows to load, and the import button.

import { BULK_IMPORT_FIELDS, type ColumnMapping } from './importFields';
import type { DuplicateMode, MatchesByRow } from './importMatches';
import type { ImportRows, PriceCurrency } from './importRows';
import { FieldSelector } from './FieldSelector';
import { PreviewTable } from './PreviewTable';
import type { SheetTable } from './sheetTable';

export type { DuplicateMode } from './importMatches';

interface MapStepProps {
  fileName: string;
  sheetNames: readonly string[];
  sheet: string;
  table: SheetTable;
  mapping: ColumnMapping;
  built: ImportRows;
  /** Rows that meet a product already stored, as the core matched them. */
  matches: MatchesByRow;
  dualPrice: boolean;
  currency: PriceCurrency;
  duplicateMode: DuplicateMode;
  autoBarcode: boolean;
  busy: boolean;
  onSheet: (name: string) => void;
  onChangeFile: () => void;
  onMapping: (mapping: ColumnMapping) => void;
  onCurrency: (currency: PriceCurrency) => void;
  onDuplicateMode: (mode: DuplicateMode) => void;
  onAutoBarcode: (on: boolean) => void;
  onCancel: () => void;
  onImport: () => void;
}

interface ChoiceProps<T extends string> {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}

function Choice<T extends string>({ label, value, options, onChange }: ChoiceProps<T>) {
  return (
    <div className="bulk-choice" role="group" aria-label={label}>
      <span className="bulk-choice-label">{label}</span>
      <div className="bulk-choice-buttons">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            aria-pressed={value === o.value}
            className={`btn btn-small ${value === o.value ? 'btn-dark' : 'btn-light'}`}
            onClick={() => onChange(o.value)}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

const CURRENCIES = [
  { value: 'USD', label: 'USD ($)' },
  { value: 'VES', label: 'Bs (÷ BCV)' },
] as const;
const DUPLICATE_MODES = [
  { value: 'update', label: 'Actualizar precio y stock' },
  { value: 'skip', label: 'Omitir filas duplicadas' },
] as const;

export function MapStep(p: MapStepProps) {
  const fields = BULK_IMPORT_FIELDS.filter((f) => f.key !== 'price2' || p.dualPrice);
  const count = p.built.valid.length;
  return (
    <div className="dialog-body bulk-map">
      <div className="bulk-file-line">
        <div className="bulk-file-text">
          <p className="bold bulk-file-name">
            {p.fileName} · {p.table.rows.length} fila(s) leída(s)
          </p>
          <p className="muted small">Revisa las columnas detectadas y ajústalas si tu archivo usa otros nombres.</p>
        </div>
        <div className="bulk-file-actions">
          {p.sheetNames.length > 1 && (
            <select aria-label="Hoja del archivo" value={p.sheet} onChange={(e) => p.onSheet(e.target.value)}>
              {p.sheetNames.map((name) => (
                <option key={name} value={name}>
                  {`Hoja: ${name}`}
                </option>
              ))}
            </select>
          )}
          <button type="button" className="btn btn-light btn-small" disabled={p.busy} onClick={p.onChangeFile}>
            Cambiar archivo
          </button>
        </div>
      </div>

      <section className="bulk-section" aria-labelledby="bulk-mapping-title">
        <h3 id="bulk-mapping-title">1. Asignación de Columnas</h3>
        <div className="bulk-fields">
          {fields.map((field) => (
            <FieldSelector
              key={field.key}
              field={field}
              headers={p.table.headers}
              column={p.mapping[field.key]}
              onColumn={(column) => p.onMapping({ ...p.mapping, [field.key]: column })}
            />
          ))}
        </div>
      </section>

      <div className="bulk-options">
        <Choice label="Moneda de precios en el Excel" value={p.currency} options={CURRENCIES} onChange={p.onCurrency} />
        <Choice
          label="Si el SKU / Código ya existe"
          value={p.duplicateMode}
          options={DUPLICATE_MODES}
          onChange={p.onDuplicateMode}
        />
        <label className="bulk-check">
          <input type="checkbox" checked={p.autoBarcode} onChange={(e) => p.onAutoBarcode(e.target.checked)} />
          Generar código EAN-13 si falta
        </label>
      </div>

      <PreviewTable built={p.built} matches={p.matches} mode={p.duplicateMode} />

      <div className="button-row">
        <button type="button" className="btn btn-light" disabled={p.busy} onClick={p.onCancel}>
          Cancelar
        </button>
        <button type="button" className="btn btn-primary" disabled={p.busy || count === 0} onClick={p.onImport}>
          {p.busy ? 'Importando...' : `Importar ${count} Producto(s)`}
        </button>
      </div>
    </div>
  );
}
