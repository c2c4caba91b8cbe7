// The last step: what the core created, updated and skipped, and the rows it
// could not store with its reason for each.

import { CheckCircle2 } from 'lucide-react';
import type { BulkImportResultDto } from '../../lib/types';
import { FEW_UPDATED } from './importMatches';

export function DoneStep({ result, onClose }: { result: BulkImportResultDto; onClose: () => void }) {
  // Named when they are few, so an update the user did not expect is seen.
  const updated = result.updated_names ?? [];
  const counters = [
    { value: result.created_products, label: 'Creados' },
    { value: result.updated_products, label: 'Actualizados' },
    { value: result.skipped_rows, label: 'Omitidos' },
  ];
  return (
    <div className="dialog-body bulk-done">
      <CheckCircle2 size={44} aria-hidden="true" className="bulk-done-icon" />
      <h3>¡Importación Completada!</h3>
      <p className="muted">Tus productos ya están disponibles en el inventario y en la caja POS.</p>
      <div className="bulk-counters">
        {counters.map((c) => (
          <div key={c.label} className="bulk-counter" aria-label={`${c.label}: ${c.value}`}>
            <span className="bulk-counter-value mono">{c.value}</span>
            <span className="bulk-counter-label">{c.label}</span>
          </div>
        ))}
      </div>
      {updated.length > 0 && updated.length <= FEW_UPDATED && (
        <div className="bulk-updated">
          <p className="bold">Productos actualizados:</p>
          <ul>
            {updated.map((name, i) => (
              <li key={i}>{name}</li>
            ))}
          </ul>
        </div>
      )}
      {result.errors.length > 0 && (
        <div className="bulk-observations">
          <p className="bold">Observaciones:</p>
          <ul>
            {result.errors.map((text, i) => (
              <li key={i}>{text}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="button-row">
        <button type="button" className="btn btn-primary" onClick={onClose}>
          Cerrar
        </button>
      </div>
    </div>
  );
}
