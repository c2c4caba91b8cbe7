// One product field's column choice: its label (" *" when required), the
// column select and the hint. A required field without a column is framed
// in red, a field with one in blue.

import { useId } from 'react';
import { UNMAPPED, columnLetter, type ImportField } from './importFields';

interface FieldSelectorProps {
  field: ImportField;
  headers: readonly string[];
  column: number;
  onColumn: (column: number) => void;
}

export function FieldSelector({ field, headers, column, onColumn }: FieldSelectorProps) {
  const id = useId();
  const mapped = column !== UNMAPPED;
  const tone = mapped ? 'bulk-field-mapped' : field.required ? 'bulk-field-missing' : '';
  return (
    <div className={`bulk-field ${tone}`}>
      <label htmlFor={id} className="bulk-field-label">
        {field.label}
        {field.required ? ' *' : ''}
      </label>
      <select id={id} value={column} onChange={(e) => onColumn(Number(e.target.value))}>
        <option value={UNMAPPED}>— No importar —</option>
        {headers.map((header, i) => (
          <option key={i} value={i}>
            {`Col ${columnLetter(i)}: ${header}`}
          </option>
        ))}
      </select>
      <span className="bulk-field-hint">{field.hint}</span>
    </div>
  );
}
