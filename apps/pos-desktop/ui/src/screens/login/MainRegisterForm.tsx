// The login screen's way out for a secondary register that cannot log in
// because its main register cannot be reached or refuses its key: point it
// at the main register again (address, port, key) or take it back to
// standalone. Shown only after such a failure; the core refuses both while
// the configured main register answers and accepts the key.

import { useEffect, useState, type FormEvent } from 'react';
import type { ActionRunner } from '../../components/useAction';
import { configureClientConnectionOnLogin, getNetworkStatus } from '../../lib/commands';

interface MainRegisterFormProps {
  busy: boolean;
  /** The login screen's runner: its busy flag, and failures in its red box. */
  run: ActionRunner['run'];
  onDone: (notice: string) => void;
}

export function MainRegisterForm({ busy, run, onDone }: MainRegisterFormProps) {
  const [host, setHost] = useState('');
  const [port, setPort] = useState('17890');
  const [key, setKey] = useState('');
  const [terminal, setTerminal] = useState('Caja #2');

  useEffect(() => {
    getNetworkStatus()
      .then((status) => {
        if (status.config.server_host) setHost(status.config.server_host);
        if (status.config.server_port) setPort(String(status.config.server_port));
        if (status.config.terminal_name) setTerminal(status.config.terminal_name);
      })
      .catch(() => {
        // no status: the form keeps its defaults
      });
  }, []);

  const configure = async (revertToStandalone: boolean) => {
    const done = await run(async () => {
      await configureClientConnectionOnLogin({
        serverHost: host,
        serverPort: Number.parseInt(port, 10) || 0,
        terminalName: terminal,
        pairingKey: key,
        revertToStandalone,
      });
      return true;
    });
    if (done) onDone(revertToStandalone ? 'Esta caja quedó en Modo Local' : 'Caja conectada a la Caja Principal');
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void configure(false);
  };

  return (
    <form className="card cloud-join" aria-label="Conectar con la Caja Principal" onSubmit={submit}>
      <h2>Conectar con la Caja Principal</h2>
      <p className="muted">
        Si cambió la IP o la Clave de Red de la Caja Principal, escríbalas aquí. Solo se permite mientras la Caja
        Principal no responde o rechaza la clave de esta caja.
      </p>
      <label className="field">
        <span>IP de la Caja Principal</span>
        <input className="mono" required placeholder="Ej: 192.168.1.105" value={host} onChange={(e) => setHost(e.target.value)} />
      </label>
      <label className="field">
        <span>Puerto de la Caja Principal</span>
        <input className="mono" inputMode="numeric" placeholder="17890" value={port} onChange={(e) => setPort(e.target.value)} />
      </label>
      <label className="field">
        <span>Clave de Red (Token de Tienda)</span>
        <input className="mono" required autoComplete="off" placeholder="Ej: CBX-1234" value={key} onChange={(e) => setKey(e.target.value)} />
      </label>
      <label className="field">
        <span>Nombre de esta Caja</span>
        <input placeholder="Ej: Caja #2" value={terminal} onChange={(e) => setTerminal(e.target.value)} />
      </label>
      <button type="submit" className="btn btn-primary btn-block" disabled={busy}>
        {busy ? 'Conectando...' : 'Guardar y Conectar'}
      </button>
      <button type="button" className="btn btn-light btn-block" disabled={busy} onClick={() => void configure(true)}>
        Volver a Modo Local (sin Caja Principal)
      </button>
    </form>
  );
}
