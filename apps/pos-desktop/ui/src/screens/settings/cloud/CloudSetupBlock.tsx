// A store without cloud sync: the server and terminal fields, testing, the
// owner's provisioning and the two-step join, which "Cancelar" closes.

import { SYNC_URL_EXAMPLE } from '../../../lib/cloudDefaults';
import type { CloudSectionState } from './useCloudSection';

export function CloudSetupBlock({ isOwner, cloud }: { isOwner: boolean; cloud: CloudSectionState }) {
  const { busy, setup, join } = cloud;
  const urlBlank = setup.serverUrl.trim() === '';
  return (
    <div className="card cloud-setup">
      <h3>Opción 1 · Servidor en la Nube (Internet · Sin cuentas)</h3>
      <p className="muted">
        Conecta la PC Principal, cajas secundarias y teléfonos usando la URL de tu servidor Cloudflare Workers
        (https://...).
      </p>
      <div className="form-grid">
        <label className="field">
          <span>URL Servidor Nube (Cloudflare HTTPS)</span>
          <input
            className="mono"
            placeholder={SYNC_URL_EXAMPLE}
            value={setup.serverUrl}
            onChange={(e) => setup.setServerUrl(e.target.value)}
          />
        </label>
        <label className="field">
          <span>Nombre de esta Terminal</span>
          <input placeholder="Caja Principal" value={setup.terminalName} onChange={(e) => setup.setTerminalName(e.target.value)} />
        </label>
        {isOwner && !join.joinMode && (
          <label className="field">
            <span>Clave de Aprovisionamiento (solo si su servidor la pide)</span>
            <input
              className="mono"
              type="password"
              autoComplete="off"
              placeholder="Opcional"
              value={setup.provisionKey}
              onChange={(e) => setup.setProvisionKey(e.target.value)}
            />
          </label>
        )}
        {join.joinMode && (
          <>
            <label className="field">
              <span>Código Tienda (STR-XXXXXX)</span>
              <input className="mono bold" value={join.joinCode} onChange={(e) => join.setJoinCode(e.target.value)} />
            </label>
            <label className="field">
              <span>Token de sincronización</span>
              <input className="mono" value={join.joinToken} onChange={(e) => join.setJoinToken(e.target.value)} />
            </label>
          </>
        )}
      </div>
      <div className="button-row">
        <button type="button" className="btn btn-light" disabled={busy || urlBlank} onClick={() => void cloud.testConnection()}>
          Probar Conexión
        </button>
        {isOwner && !join.joinMode && (
          <button type="button" className="btn btn-primary" disabled={busy || urlBlank} onClick={() => void cloud.provisionStore()}>
            Activar Nube (PC Principal)
          </button>
        )}
        <button type="button" className="btn btn-dark" disabled={busy} onClick={cloud.joinClicked}>
          {join.joinMode ? 'Confirmar Unión por Nube' : 'Unir Caja o Teléfono a esta Nube'}
        </button>
        {join.joinMode && (
          <button type="button" className="btn btn-light" disabled={busy} onClick={join.cancelJoin}>
            Cancelar
          </button>
        )}
      </div>
    </div>
  );
}
