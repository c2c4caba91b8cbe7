// "Cambiar PIN de Acceso": the user's own PIN, for every role.

import { useState, type FormEvent } from 'react';
import { useAction } from '../../components/useAction';
import { changeMyPin } from '../../lib/commands';
import type { ActiveUser } from '../../lib/types';

const MIN_PIN_LENGTH = 4;

export function ChangePinSection({ onUserUpdated }: { onUserUpdated: (user: ActiveUser) => void }) {
  const { run } = useAction();
  const [currentPin, setCurrentPin] = useState('');
  const [newPin, setNewPin] = useState('');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (currentPin === '' || newPin.length < MIN_PIN_LENGTH) return;
    await run(async () => {
      onUserUpdated(await changeMyPin(currentPin.trim(), newPin.trim()));
      setCurrentPin('');
      setNewPin('');
    }, 'PIN actualizado');
  };

  return (
    <section className="settings-section" aria-labelledby="settings-pin-title">
      <h2 id="settings-pin-title">Cambiar PIN de Acceso</h2>
      <form className="stack" onSubmit={(e) => void submit(e)}>
        <input
          className="mono"
          type="password"
          required
          autoComplete="current-password"
          aria-label="PIN actual"
          placeholder="PIN actual (ej: 6318)"
          value={currentPin}
          onChange={(e) => setCurrentPin(e.target.value)}
        />
        <input
          className="mono"
          type="password"
          required
          minLength={MIN_PIN_LENGTH}
          autoComplete="new-password"
          aria-label="Nuevo PIN"
          placeholder="Nuevo PIN (mín. 4)"
          value={newPin}
          onChange={(e) => setNewPin(e.target.value)}
        />
        <button type="submit" className="btn btn-primary btn-block">
          Actualizar PIN
        </button>
      </form>
    </section>
  );
}
