// The PIN dialog. Opened from the banner it can be cancelled; while the
// user still has the initial PIN (`forced`) it opens by itself and offers no
// way out — no "Cancelar", no Escape, no click outside — because the core
// refuses every other command until the PIN is changed.

import { useState, type FormEvent } from 'react';
import { Modal } from '../components/Modal';
import { useAction } from '../components/useAction';
import { changeMyPin } from '../lib/commands';
import type { ActiveUser } from '../lib/types';

interface ChangePinDialogProps {
  forced: boolean;
  onChanged: (user: ActiveUser) => void;
  onCancel: () => void;
}

export const MIN_PIN_LENGTH = 4;

export function ChangePinDialog({ forced, onChanged, onCancel }: ChangePinDialogProps) {
  const [currentPin, setCurrentPin] = useState('');
  const [newPin, setNewPin] = useState('');
  const [error, setError] = useState('');
  // A failure is shown in the dialog's red box and keeps it open.
  const { busy, run } = useAction(setError);

  const canSend = currentPin !== '' && newPin.length >= MIN_PIN_LENGTH && !busy;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!canSend) return;
    setError('');
    const user = await run(() => changeMyPin(currentPin.trim(), newPin.trim()));
    if (user) onChanged(user);
  };

  return (
    <Modal
      title="Cambiar PIN de Acceso"
      titleId="pin-dialog-title"
      onEscape={forced ? undefined : onCancel}
      className="dialog-narrow"
    >
      <form className="dialog-body" onSubmit={submit}>
        {forced && <p className="notice-amber">Debe cambiar su PIN antes de continuar.</p>}
        <p className="muted">
          PIN actual inicial: <strong className="mono">6318</strong>
        </p>
        <input
          className="mono"
          type="password"
          required
          autoFocus
          autoComplete="current-password"
          placeholder="PIN actual (ej: 6318)"
          aria-label="PIN actual"
          value={currentPin}
          onChange={(e) => setCurrentPin(e.target.value)}
        />
        <input
          className="mono"
          type="password"
          required
          minLength={MIN_PIN_LENGTH}
          autoComplete="new-password"
          placeholder="Nuevo PIN (mínimo 4 dígitos)"
          aria-label="Nuevo PIN"
          value={newPin}
          onChange={(e) => setNewPin(e.target.value)}
        />
        {error && (
          <div className="error-box" role="alert">
            {error}
          </div>
        )}
        <div className="button-row">
          {!forced && (
            <button type="button" className="btn btn-light" onClick={onCancel}>
              Cancelar
            </button>
          )}
          <button type="submit" className="btn btn-primary" disabled={!canSend}>
            Guardar Nuevo PIN
          </button>
        </div>
      </form>
    </Modal>
  );
}
