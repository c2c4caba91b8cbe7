// The header's rate dialog: type the day's BCV rate (works offline) or fetch
// it online. Either way the stored rate goes back to the shell.

import { useState, type FormEvent } from 'react';
import { Modal } from '../components/Modal';
import { errorText, fetchBcvRateOnline, setBcvRateManual } from '../lib/commands';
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
  const [busy, setBusy] = useState(false);

  const syncOnline = async () => {
    setBusy(true);
    try {
      const rate = await fetchBcvRateOnline();
      onRateStored(rate);
      onClose();
      toast.success(`Tasa BCV actualizada: ${formatBs(rate)}`);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const rate = parseRate(text);
    if (rate === null) {
      toast.error(INVALID_RATE_MESSAGE);
      return;
    }
    setBusy(true);
    try {
      const stored = await setBcvRateManual(rate);
      onRateStored(stored);
      onClose();
      toast.success(`Tasa BCV guardada: ${formatBs(stored)}`);
    } catch (err) {
      toast.error(errorText(err));
    } finally {
      setBusy(false);
    }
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
          <button type="button" className="btn btn-dark" disabled={busy} onClick={syncOnline}>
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
