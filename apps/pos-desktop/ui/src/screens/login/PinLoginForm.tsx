// The PIN form of the chosen user (field, keypad, the red box and "Entrar a
// CARBUNEX"), or in its place the help for a forgotten PIN.

import type { LoginScreenState } from './useLoginScreen';
import { PinKeypad } from './PinKeypad';

export function PinLoginForm({ state }: { state: LoginScreenState }) {
  const { selected, pin, setPin, pinInput, error, loggingIn, canLogin, showHelp } = state;
  if (state.helpShown) {
    return (
      <div className="card login-help">
        <h2>¿Olvidaste tu PIN de empleado?</h2>
        <p>
          Por seguridad, solicita al <strong>Administrador</strong> que restablezca o cambie tu PIN desde el módulo{' '}
          <strong>Personal</strong>. Si eres el Administrador, selecciona primero <strong>Administrador</strong> arriba.
        </p>
        <button type="button" className="btn btn-light btn-block" onClick={() => showHelp(false)}>
          Volver al ingreso
        </button>
      </div>
    );
  }
  return (
    <form className="login-form" onSubmit={(e) => void state.login(e)}>
      {selected?.must_change_pin && (
        <p className="hint">
          Primer ingreso: PIN inicial del Administrador <strong className="mono">6318</strong>.
        </p>
      )}
      <input
        ref={pinInput}
        className="pin-input mono"
        type="password"
        autoFocus
        autoComplete="off"
        placeholder="Ingrese PIN"
        aria-label="PIN"
        value={pin}
        onChange={(e) => setPin(e.target.value)}
      />
      <PinKeypad pin={pin} onChange={setPin} disabled={loggingIn} />
      {error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      <button type="submit" className="btn btn-primary btn-block btn-large" disabled={!canLogin}>
        {loggingIn ? 'Verificando...' : 'Entrar a CARBUNEX'}
      </button>
      {selected && selected.role !== 'owner' && (
        <button type="button" className="text-button forgot-link" onClick={() => showHelp(true)}>
          ¿Olvidaste tu PIN?
        </button>
      )}
    </form>
  );
}
