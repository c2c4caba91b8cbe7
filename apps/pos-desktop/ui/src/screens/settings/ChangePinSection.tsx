// "Cambiar PIN de Acceso": the user's own PIN, for every role.

import { useState, type FormEvent } from 'react';
import { changeMyPin, errorText } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import type { ActiveUser } from '../../lib/types';

const MIN_PIN_LENGTH = 4;

export function ChangePinSection({ onUserUpdated }: { onUserUpdated: (user: ActiveUser) => void }) {
  const toast = useToast();
  const [currentPin, setCurrentPin] = useState('');
  const [newPin, setNewPin] = useState('');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (currentPin === '' || newPin.length < MIN_PIN_LENGTH) return;
    try {
      const user = await changeMyPin(currentPin.trim(), newPin.trim());
      onUserUpdated(user);
      setCurrentPin('');
      setNewPin('');
      toast.success('PIN actualizado');
    } catch (err) {
      toast.error(errorText(err));
    }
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
