// "Tasa BCV del Día": the rate typed by hand (saved alone) or fetched online.

import type { FormEvent } from 'react';
import { selectOnFocus } from '../../lib/format';

interface BcvRateSectionProps {
  rateText: string;
  busy: boolean;
  onRateTextChange: (text: string) => void;
  onSave: () => void;
  onSyncOnline: () => void;
}

export function BcvRateSection({ rateText, busy, onRateTextChange, onSave, onSyncOnline }: BcvRateSectionProps) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSave();
  };
  return (
    <section className="settings-section" aria-labelledby="settings-rate-title">
      <h2 id="settings-rate-title">Tasa BCV del Día</h2>
      <p className="muted">Cambia la tasa manualmente sin internet y presiona Guardar Tasa, o sincronízala en línea.</p>
      <form className="inline-form" onSubmit={submit}>
        <label className="field">
          <span>Tasa (Bs./$)</span>
          <input
            className="mono"
            type="text"
            inputMode="decimal"
            placeholder="Ej: 935,50"
            value={rateText}
            onFocus={selectOnFocus}
            onChange={(e) => onRateTextChange(e.target.value)}
          />
        </label>
        <div className="button-row">
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? 'Guardando...' : 'Guardar Tasa'}
          </button>
          <button type="button" className="btn btn-dark" disabled={busy} onClick={onSyncOnline}>
            Sincronizar (Internet)
          </button>
        </div>
      </form>
    </section>
  );
}
