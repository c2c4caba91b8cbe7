// "Nube Online y Multi-Caja": provisioning, testing and joining the sync
// server, the status of an enabled store, and the link of a branch machine
// to its head office. The section's buttons share one busy flag, every
// status a command returns goes to the shell, and every failure is shown.

import { useEffect, useState } from 'react';
import { DEFAULT_SYNC_URL, SYNC_URL_EXAMPLE } from '../../lib/cloudDefaults';
import {
  connectBranchCloud,
  disableCloudSync,
  disconnectBranchCloud,
  errorText,
  getCloudStatus,
  joinCloudStore,
  provisionCloudStore,
  syncCloudNow,
  testCloudConnection,
} from '../../lib/commands';
import { formatDateTime } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { ActiveUser, CloudSyncStatusDto, ProvisionResultDto } from '../../lib/types';
import { BranchLinkBlock } from './BranchLinkBlock';

interface CloudSectionProps {
  user: ActiveUser;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
}

export function CloudSection({ user, onCloudUpdated }: CloudSectionProps) {
  const toast = useToast();
  const isOwner = user.role === 'owner';
  const [status, setStatus] = useState<CloudSyncStatusDto | null>(null);
  const [busy, setBusy] = useState(false);
  const [serverUrl, setServerUrl] = useState(DEFAULT_SYNC_URL);
  const [terminalName, setTerminalName] = useState('Caja #1');
  const [joinMode, setJoinMode] = useState(false);
  const [provisionKey, setProvisionKey] = useState('');
  const [joinCode, setJoinCode] = useState('');
  const [joinToken, setJoinToken] = useState('');
  const [provision, setProvision] = useState<ProvisionResultDto | null>(null);
  const [hubUrl, setHubUrl] = useState(DEFAULT_SYNC_URL);
  const [hubCode, setHubCode] = useState('');
  const [hubToken, setHubToken] = useState('');

  useEffect(() => {
    let alive = true;
    getCloudStatus()
      .then((s) => {
        if (!alive || !s) return;
        setStatus(s);
        if (s.cloud_url) setServerUrl(s.cloud_url);
        if (s.terminal_name) setTerminalName(s.terminal_name);
        if (s.branch_hub_url) setHubUrl(s.branch_hub_url);
        else if (s.cloud_url.startsWith('https://')) setHubUrl(s.cloud_url);
        if (s.branch_hub_code) setHubCode(s.branch_hub_code);
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);

  const storeStatus = (s: CloudSyncStatusDto) => {
    setStatus(s);
    onCloudUpdated(s);
  };

  // Runs one command of the section under the busy flag.
  const run = async <T,>(call: () => Promise<T>, after: (result: T) => void) => {
    setBusy(true);
    try {
      after(await call());
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const copy = async (value: string, done: string) => {
    try {
      await navigator.clipboard.writeText(value);
      toast.success(done);
    } catch {
      toast.error('No se pudo copiar al portapapeles.');
    }
  };

  const urlBlank = serverUrl.trim() === '';
  const enabled = status?.enabled ?? false;

  const onJoinClick = () => {
    if (!joinMode) {
      setJoinMode(true);
      return;
    }
    void run(
      () =>
        joinCloudStore({ cloud_url: serverUrl, store_code: joinCode, sync_token: joinToken, terminal_name: terminalName }),
      (s) => {
        storeStatus(s);
        setJoinMode(false);
        toast.success('Equipo unido a la Nube correctamente');
      },
    );
  };

  return (
    <section className="settings-section" aria-labelledby="settings-cloud-title">
      <div className="section-head">
        <h2 id="settings-cloud-title">Nube Online y Multi-Caja (Base Local Offline-First)</h2>
        {status && (
          <div className="badge-row">
            {status.enabled ? (
              <span className="badge badge-sky">{`ACTIVO · ${status.store_code}`}</span>
            ) : (
              <span className="badge badge-grey">Solo Local (Sin enlace)</span>
            )}
            {status.branch_hub_enabled && (
              <span className="badge badge-emerald">{`SUCURSAL -> ${status.branch_hub_code}`}</span>
            )}
          </div>
        )}
      </div>
      <p className="muted">
        La app siempre abre y guarda ventas localmente aunque no haya internet. Al volver la conexión, cajas y
        sucursales se sincronizan automáticamente sin crear cuentas.
      </p>

      {provision && (
        <div className="card provision-box">
          <p>Tienda sincronizada. Anote estos 2 datos para conectar otro dispositivo:</p>
          <div className="copy-row">
            <span className="copy-label">CÓDIGO DE TIENDA</span>
            <span className="mono bold ellipsis">{provision.store_code}</span>
            <button type="button" className="btn btn-light btn-small" onClick={() => void copy(provision.store_code, 'Código copiado')}>
              Copiar
            </button>
          </div>
          <div className="copy-row">
            <span className="copy-label">TOKEN DE SINCRONIZACIÓN</span>
            <span className="mono ellipsis" title={provision.sync_token}>
              {provision.sync_token}
            </span>
            <button type="button" className="btn btn-light btn-small" onClick={() => void copy(provision.sync_token, 'Token copiado')}>
              Copiar
            </button>
          </div>
        </div>
      )}

      {enabled && status ? (
        <div className="cloud-enabled">
          <div className="tiles">
            <div className="tile">
              <span className="tile-label">Código Tienda</span>
              <span className="tile-value mono">{status.store_code}</span>
            </div>
            <div className="tile">
              <span className="tile-label">Esta Terminal</span>
              <span className="tile-value">{status.terminal_name}</span>
            </div>
            <div className="tile">
              <span className="tile-label">Pendientes por Enviar</span>
              <span className="tile-value mono">{`${status.pending_outbox_count} mov.`}</span>
            </div>
            <div className="tile">
              <span className="tile-label">Última Secuencia</span>
              <span className="tile-value mono">{`#${status.last_pulled_seq}`}</span>
            </div>
          </div>
          <p className="muted small">
            {`Servidor: ${status.cloud_url}`}
            {status.last_sync_at ? ` · Última sync: ${formatDateTime(status.last_sync_at)}` : ''}
          </p>
          <div className="button-row">
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy}
              onClick={() =>
                void run(syncCloudNow, (s) => {
                  storeStatus(s);
                  toast.success(`Sincronizado al día (#${s.last_pulled_seq})`);
                })
              }
            >
              {busy ? 'Sincronizando...' : 'Sincronizar Ahora'}
            </button>
            {isOwner && (
              <button
                type="button"
                className="btn btn-danger"
                disabled={busy}
                onClick={() => void run(disableCloudSync, storeStatus)}
              >
                Desactivar Sync
              </button>
            )}
          </div>
        </div>
      ) : (
        <div className="card cloud-setup">
          <h3>Opción 1 · Servidor en la Nube (Internet · Sin cuentas)</h3>
          <p className="muted">
            Conecta la PC Principal, cajas secundarias y teléfonos usando la URL de tu servidor Cloudflare Workers
            (https://...).
          </p>
          <div className="form-grid">
            <label className="field">
              <span>URL Servidor Nube (Cloudflare HTTPS)</span>
              <input className="mono" placeholder={SYNC_URL_EXAMPLE} value={serverUrl} onChange={(e) => setServerUrl(e.target.value)} />
            </label>
            <label className="field">
              <span>Nombre de esta Terminal</span>
              <input placeholder="Caja Principal" value={terminalName} onChange={(e) => setTerminalName(e.target.value)} />
            </label>
            {isOwner && !joinMode && (
              <label className="field">
                <span>Clave de Aprovisionamiento (solo si su servidor la pide)</span>
                <input
                  className="mono"
                  type="password"
                  autoComplete="off"
                  placeholder="Opcional"
                  value={provisionKey}
                  onChange={(e) => setProvisionKey(e.target.value)}
                />
              </label>
            )}
            {joinMode && (
              <>
                <label className="field">
                  <span>Código Tienda (STR-XXXXXX)</span>
                  <input className="mono bold" value={joinCode} onChange={(e) => setJoinCode(e.target.value.toUpperCase())} />
                </label>
                <label className="field">
                  <span>Token de sincronización</span>
                  <input className="mono" value={joinToken} onChange={(e) => setJoinToken(e.target.value)} />
                </label>
              </>
            )}
          </div>
          <div className="button-row">
            <button
              type="button"
              className="btn btn-light"
              disabled={busy || urlBlank}
              onClick={() => void run(() => testCloudConnection(serverUrl), (text) => toast.success(text))}
            >
              Probar Conexión
            </button>
            {isOwner && !joinMode && (
              <button
                type="button"
                className="btn btn-primary"
                disabled={busy || urlBlank}
                onClick={() =>
                  void run(
                    () => provisionCloudStore(serverUrl, terminalName, provisionKey),
                    (result) => {
                      setProvision(result);
                      storeStatus(result.status);
                      toast.success('Nube activada. Guarda el Código y Token.');
                    },
                  )
                }
              >
                Activar Nube (PC Principal)
              </button>
            )}
            <button type="button" className="btn btn-dark" disabled={busy} onClick={onJoinClick}>
              {joinMode ? 'Confirmar Unión por Nube' : 'Unir Caja o Teléfono a esta Nube'}
            </button>
          </div>
        </div>
      )}

      <BranchLinkBlock
        status={status}
        busy={busy}
        serverUrl={serverUrl}
        hubUrl={hubUrl}
        hubCode={hubCode}
        hubToken={hubToken}
        onHubUrlChange={setHubUrl}
        onHubCodeChange={(v) => setHubCode(v.toUpperCase())}
        onHubTokenChange={setHubToken}
        onConnect={(cloudUrl) =>
          void run(
            () => connectBranchCloud({ cloud_url: cloudUrl, hub_store_code: hubCode, hub_sync_token: hubToken }),
            (s) => {
              storeStatus(s);
              toast.success('Sucursal conectada a PC Principal por Nube');
            },
          )
        }
        onSendNow={() =>
          void run(syncCloudNow, (s) => {
            storeStatus(s);
            toast.success('Reporte de sucursal sincronizado con Matriz');
          })
        }
        onDisconnect={() =>
          void run(disconnectBranchCloud, (s) => {
            storeStatus(s);
            toast.success('Reporte automático a Matriz desactivado');
          })
        }
      />
    </section>
  );
}
