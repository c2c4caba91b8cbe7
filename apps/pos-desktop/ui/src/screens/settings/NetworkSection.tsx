// "Red Multi-Caja": this machine's role among the store's registers. The
// main register keeps the one store database and serves it on the shop's
// network; a secondary register sends every sale and query to it. The
// section shows the saved role and what answers, edits the role with its
// address, port and pairing key, tests a main register before joining it,
// and starts or stops the main register's background service. Every
// failure is the core's message as an error toast; nothing changes then.

import { useEffect, useState } from 'react';
import { TextField } from '../../components/TextField';
import { useAction } from '../../components/useAction';
import { controlLocalServer, getNetworkStatus, saveNetworkConfig, testLanConnection } from '../../lib/commands';
import type { LocalNetworkConfig, NetworkMode, NetworkStatusDto } from '../../lib/types';

export const NETWORK_MODE_LABELS: Readonly<Record<NetworkMode, string>> = {
  standalone: 'Caja Independiente',
  cloud_sync: 'Independiente con Nube',
  server_host: 'Caja Principal (Servidor)',
  client_terminal: 'Caja Secundaria (Cliente)',
};

const MODES: NetworkMode[] = ['standalone', 'cloud_sync', 'server_host', 'client_terminal'];

/** A port typed in a field: whole numbers 0 to 65535 (0 means the default); anything else is 0. */
export function portFromText(text: string): number {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return 0;
  const n = Number(t);
  return n <= 65535 ? n : 0;
}

/** "1 caja abierta", "3 cajas abiertas". */
export function openRegistersText(count: number): string {
  return count === 1 ? '1 caja abierta' : `${count} cajas abiertas`;
}

const SERVICE_DONE: Readonly<Record<'start' | 'restart' | 'stop', string>> = {
  start: 'Servicio de Caja Principal iniciado',
  restart: 'Servicio de Caja Principal reiniciado',
  stop: 'Servicio de Caja Principal detenido',
};

export function NetworkSection() {
  const { busy, run } = useAction();
  const [status, setStatus] = useState<NetworkStatusDto | null>(null);
  const [form, setForm] = useState<LocalNetworkConfig | null>(null);
  const [listenPortText, setListenPortText] = useState('');
  const [serverPortText, setServerPortText] = useState('');

  const showStatus = (s: NetworkStatusDto) => {
    setStatus(s);
    setForm({ ...s.config });
    setListenPortText(String(s.config.listen_port));
    setServerPortText(String(s.config.server_port));
  };

  useEffect(() => {
    void run(async () => showStatus(await getNetworkStatus()));
    // Read once when the section opens; `run` never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Runs a command that answers with the network status: shown and copied into the form.
  const withStatus = (call: () => Promise<NetworkStatusDto>, notice: string) =>
    void run(async () => showStatus(await call()), notice);

  if (!status || !form) {
    return (
      <section className="settings-section" aria-labelledby="settings-network-title">
        <h2 id="settings-network-title">Red Multi-Caja</h2>
        <p className="muted">Cargando estado de la red...</p>
      </section>
    );
  }

  const patch = (p: Partial<LocalNetworkConfig>) => setForm((f) => (f ? { ...f, ...p } : f));
  const edited: LocalNetworkConfig = {
    ...form,
    listen_port: portFromText(listenPortText),
    server_port: portFromText(serverPortText),
  };
  const health = status.connected_health;
  const savedMode = status.config.mode;

  return (
    <section className="settings-section" aria-labelledby="settings-network-title">
      <div className="section-head">
        <h2 id="settings-network-title">Red Multi-Caja</h2>
        <div className="badge-row">
          <span className={savedMode === 'server_host' || savedMode === 'client_terminal' ? 'badge badge-sky' : 'badge badge-grey'}>
            {NETWORK_MODE_LABELS[savedMode]}
          </span>
        </div>
      </div>
      <p className="muted">
        La Caja Principal guarda la base de datos de la tienda; las cajas secundarias venden, cierran e imprimen a
        través de ella por la red local (Wi-Fi o cable), con la misma Clave de Red.
      </p>

      <div className="tiles" aria-label="Estado de la red">
        <div className="tile">
          <span className="tile-label">IP de este equipo</span>
          <span className="tile-value mono">
            {status.detected_lan_ips.length > 0 ? status.detected_lan_ips.join(', ') : 'Sin red detectada'}
          </span>
        </div>
        <div className="tile">
          <span className="tile-label">Servicio local</span>
          <span className="tile-value">{status.local_server_running ? 'Activo' : 'Detenido'}</span>
        </div>
        <div className="tile">
          <span className="tile-label">Inicio automático</span>
          <span className="tile-value">{status.autostart_installed ? 'Instalado' : 'No instalado'}</span>
        </div>
        <div className="tile">
          <span className="tile-label">Caja Principal</span>
          <span className="tile-value" data-testid="network-connected-health">
            {health
              ? `${health.store_name} · ${openRegistersText(health.open_registers_count)}`
              : savedMode === 'server_host' || savedMode === 'client_terminal'
                ? 'Sin respuesta'
                : 'No aplica'}
          </span>
        </div>
      </div>

      <div className="form-grid">
        <label className="field">
          <span>Rol de este equipo</span>
          <select value={form.mode} onChange={(e) => patch({ mode: e.target.value as NetworkMode })}>
            {MODES.map((m) => (
              <option key={m} value={m}>
                {NETWORK_MODE_LABELS[m]}
              </option>
            ))}
          </select>
        </label>
        <TextField
          label="Nombre de esta Terminal"
          placeholder="Caja #1"
          value={form.terminal_name}
          onText={(terminal_name) => patch({ terminal_name })}
        />
        {form.mode === 'server_host' && (
          <TextField
            label="Puerto de la Caja Principal"
            mono
            inputMode="numeric"
            placeholder="17890"
            value={listenPortText}
            onText={setListenPortText}
          />
        )}
        {form.mode === 'client_terminal' && (
          <>
            <TextField
              label="IP de la Caja Principal"
              mono
              placeholder="192.168.1.10"
              value={form.server_host}
              onText={(server_host) => patch({ server_host })}
            />
            <TextField
              label="Puerto de la Caja Principal"
              mono
              inputMode="numeric"
              placeholder="17890"
              value={serverPortText}
              onText={setServerPortText}
            />
          </>
        )}
        <TextField
          label="Clave de Red (Token de Tienda)"
          mono
          placeholder="Vacía: se genera una nueva"
          value={form.pairing_key}
          onText={(pairing_key) => patch({ pairing_key })}
        />
        {form.mode === 'server_host' && (
          <label className="field field-check">
            <input
              type="checkbox"
              checked={form.auto_start_server}
              onChange={(e) => patch({ auto_start_server: e.target.checked })}
            />
            <span>Iniciar el servicio al entrar al equipo</span>
          </label>
        )}
      </div>

      <div className="button-row">
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy}
          onClick={() =>
            withStatus(() => saveNetworkConfig(edited), 'Configuración de red guardada')
          }
        >
          Guardar Red
        </button>
        {form.mode === 'client_terminal' && (
          <button
            type="button"
            className="btn btn-light"
            disabled={busy || form.server_host.trim() === ''}
            onClick={() =>
              void run(
                () => testLanConnection(form.server_host, edited.server_port || 17890, form.pairing_key),
                (h) => `Conexión correcta: ${h.store_name} · ${openRegistersText(h.open_registers_count)}`,
              )
            }
          >
            Probar Conexión
          </button>
        )}
        {savedMode === 'server_host' &&
          (['start', 'restart', 'stop'] as const).map((action) => (
            <button
              key={action}
              type="button"
              className={action === 'stop' ? 'btn btn-danger' : 'btn btn-light'}
              disabled={busy}
              onClick={() =>
                withStatus(() => controlLocalServer(action), SERVICE_DONE[action])
              }
            >
              {action === 'start' ? 'Iniciar Servicio' : action === 'restart' ? 'Reiniciar Servicio' : 'Detener Servicio'}
            </button>
          ))}
      </div>
    </section>
  );
}
