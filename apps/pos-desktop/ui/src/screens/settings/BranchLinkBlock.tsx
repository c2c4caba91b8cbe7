// The link of a branch machine to its head office (inside the cloud section):
// the linked state with "send now" and "unlink", or the form to connect.

import type { CloudSyncStatusDto } from '../../lib/types';
import { formatDateTime } from '../../lib/format';

interface BranchLinkBlockProps {
  status: CloudSyncStatusDto | null;
  busy: boolean;
  serverUrl: string;
  hubUrl: string;
  hubCode: string;
  hubToken: string;
  onHubUrlChange: (v: string) => void;
  onHubCodeChange: (v: string) => void;
  onHubTokenChange: (v: string) => void;
  onConnect: (cloudUrl: string) => void;
  onSendNow: () => void;
  onDisconnect: () => void;
}

export function BranchLinkBlock(props: BranchLinkBlockProps) {
  const { status, busy, serverUrl, hubUrl, hubCode, hubToken } = props;
  // An emptied head-office URL falls back to the server URL, shown and sent.
  const effectiveUrl = hubUrl || serverUrl;
  const canConnect = !busy && effectiveUrl.trim() !== '' && hubCode.trim() !== '' && hubToken.trim() !== '';

  return (
    <div className="card branch-link">
      <h3>Sucursal Independiente -&gt; Reportar Automáticamente a la PC Principal (Matriz)</h3>
      <p className="muted">
        Si esta PC/teléfono pertenece a una sucursal (SUC-02, SUC-03...) ya dada de alta con su archivo .cbxsync,
        conéctala aquí para que sus ventas e inventario suban solos a la PC Principal cada vez que haya internet.
      </p>
      {status?.branch_hub_enabled ? (
        <>
          <p className="small">
            Conectado a Matriz <strong className="mono">{status.branch_hub_code}</strong>
            {` (${status.branch_hub_url})`}
            {status.branch_last_sync_at ? ` · Último envío: ${formatDateTime(status.branch_last_sync_at)}` : ''}
          </p>
          <div className="button-row">
            <button type="button" className="btn btn-primary" disabled={busy} onClick={props.onSendNow}>
              Enviar a Matriz Ahora
            </button>
            <button type="button" className="btn btn-danger" disabled={busy} onClick={props.onDisconnect}>
              Desvincular Matriz
            </button>
          </div>
        </>
      ) : (
        <div className="form-grid">
          <input
            className="mono"
            aria-label="URL Nube de la Matriz"
            placeholder="URL Nube (https://...)"
            value={effectiveUrl}
            onChange={(e) => props.onHubUrlChange(e.target.value)}
          />
          <input
            className="mono bold"
            aria-label="Código Matriz"
            placeholder="Código Matriz (STR-...)"
            value={hubCode}
            onChange={(e) => props.onHubCodeChange(e.target.value)}
          />
          <input
            className="mono"
            aria-label="Token Matriz"
            placeholder="Token Matriz"
            value={hubToken}
            onChange={(e) => props.onHubTokenChange(e.target.value)}
          />
          <button
            type="button"
            className="btn btn-dark"
            disabled={!canConnect}
            onClick={() => props.onConnect(effectiveUrl.trim())}
          >
            Conectar
          </button>
        </div>
      )}
    </div>
  );
}
