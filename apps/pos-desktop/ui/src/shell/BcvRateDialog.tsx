// The header's rate dialog: type the day's BCV rate (works offline) or fetch
// it online. Either way the stored rate goes back to the shell.

import { useState, type FormEvent } from 'react';
import { Modal } from '../components/Modal';
import { useAction } from '../components/useAction';
import { fetchBcvRateOnline, setBcvRateManual } from '../lib/commands';
import { INVALID_RATE_MESSAGE, formatBs, parseRate } from '../lib/format';
import { useToast } from '../lib/toast';

interface BcvRateDialogProps {
  currentRate: number;
  onRateStored: (rate: number) => void;
  onClose: () => void;
}

export function BcvRateDialog({ currentRate, onRateStored, onClose }: BcvRateDialogProps) {
  const toast = useToast();
  const [text, setText] = useState(currentRate ? String(currentRate) : '');
  const { busy, run } = useAction();

  // Either way the dialog closes once the rate is stored; a failure keeps it open.
  const storeWith = (call: () => Promise<number>, notice: (rate: number) => string) =>
    run(async () => {
      const rate = await call();
      onRateStored(rate);
      onClose();
      return rate;
    }, notice);

  const syncOnline = () => storeWith(fetchBcvRateOnline, (rate) => `Tasa BCV actualizada: ${formatBs(rate)}`);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const rate = parseRate(text);
    if (rate === null) {
      toast.error(INVALID_RATE_MESSAGE);
      return;
    }
    await storeWith(() => setBcvRateManual(rate), (stored) => `Tasa BCV guardada: ${formatBs(stored)}`);
  };

  return (
    <Modal title="Tasa BCV del Día" titleId="bcv-dialog-title" onClose={onClose} onBackdrop={onClose} onEscape={onClose}>
      <form className="dialog-body" onSubmit={save}>
        <p className="muted">Edita la tasa manualmente (funciona sin internet) o actualízala en línea.</p>
        <label className="field">
          <span>Tasa oficial (Bs./USD)</span>
          <input
            className="mono"
            type="text"
            inputMode="decimal"
            required
            autoFocus
            placeholder="Ej: 935,50"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        <div className="button-row">
          <button type="button" className="btn btn-dark" disabled={busy} onClick={() => void syncOnline()}>
            Sincronizar Internet
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? 'Guardando...' : 'Guardar Tasa'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
