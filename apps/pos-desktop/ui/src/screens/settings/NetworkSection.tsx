// "Red Multi-Caja": this machine's role among the store's registers. The
// main register keeps the one store database and serves it on the shop's
// network; a secondary register sends every sale and query to it. The
// section shows the saved role and what answers, edits the role with its
// address, port and pairing key, tests a main register before joining it,
// and starts or stops the main register's background service. Every
// failure is the core's message as an error toast; nothing changes then.
// State and commands live in `useNetworkSection`; this file lays out its parts.

import { NetworkFormFields } from './network/NetworkFormFields';
import { NetworkTiles } from './network/NetworkTiles';
import { NETWORK_MODE_LABELS, SERVICE_ACTIONS, SERVICE_LABELS, usesMainRegister } from './network/networkRules';
import { useNetworkSection } from './network/useNetworkSection';

export { NETWORK_MODE_LABELS, openRegistersText, portFromText } from './network/networkRules';

export function NetworkSection() {
  const network = useNetworkSection();
  const { busy, status, form } = network;

  if (!status || !form) {
    return (
      <section className="settings-section" aria-labelledby="settings-network-title">
        <h2 id="settings-network-title">Red Multi-Caja</h2>
        <p className="muted">Cargando estado de la red...</p>
      </section>
    );
  }

  const savedMode = status.config.mode;
  return (
    <section className="settings-section" aria-labelledby="settings-network-title">
      <div className="section-head">
        <h2 id="settings-network-title">Red Multi-Caja</h2>
        <div className="badge-row">
          <span className={usesMainRegister(savedMode) ? 'badge badge-sky' : 'badge badge-grey'}>
            {NETWORK_MODE_LABELS[savedMode]}
          </span>
        </div>
      </div>
      <p className="muted">
        La Caja Principal guarda la base de datos de la tienda; las cajas secundarias venden, cierran e imprimen a
        través de ella por la red local (Wi-Fi o cable), con la misma Clave de Red.
      </p>

      <NetworkTiles status={status} />
      <NetworkFormFields form={form} network={network} />

      <div className="button-row">
        <button type="button" className="btn btn-primary" disabled={busy} onClick={network.save}>
          Guardar Red
        </button>
        {form.config.mode === 'client_terminal' && (
          <button
            type="button"
            className="btn btn-light"
            disabled={busy || form.config.server_host.trim() === ''}
            onClick={network.testMain}
          >
            Probar Conexión
          </button>
        )}
        {savedMode === 'server_host' &&
          SERVICE_ACTIONS.map((action) => (
            <button
              key={action}
              type="button"
              className={action === 'stop' ? 'btn btn-danger' : 'btn btn-light'}
              disabled={busy}
              onClick={() => network.control(action)}
            >
              {SERVICE_LABELS[action]}
            </button>
          ))}
      </div>
    </section>
  );
}
