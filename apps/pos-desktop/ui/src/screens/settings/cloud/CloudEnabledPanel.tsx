// An enabled store: its four tiles, the server line, "Sincronizar Ahora" and,
// for the owner, "Desactivar Sync" behind a confirmation.

import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { formatDateTime } from '../../../lib/format';
import type { CloudSyncStatusDto } from '../../../lib/types';
import type { CloudSectionState } from './useCloudSection';

interface CloudEnabledPanelProps {
  status: CloudSyncStatusDto;
  isOwner: boolean;
  cloud: CloudSectionState;
}

function Tile({ label, value, mono = false }: { label: string; value: string; mono?: boolean }) {
  return (
    <div className="tile">
      <span className="tile-label">{label}</span>
      <span className={`tile-value${mono ? ' mono' : ''}`}>{value}</span>
    </div>
  );
}

export function CloudEnabledPanel({ status, isOwner, cloud }: CloudEnabledPanelProps) {
  const { busy } = cloud;
  return (
    <div className="cloud-enabled">
      <div className="tiles">
        <Tile label="Código Tienda" value={status.store_code} mono />
        <Tile label="Esta Terminal" value={status.terminal_name} />
        <Tile label="Pendientes por Enviar" value={`${status.pending_outbox_count} mov.`} mono />
        <Tile label="Última Secuencia" value={`#${status.last_pulled_seq}`} mono />
      </div>
      <p className="muted small">
        {`Servidor: ${status.cloud_url}`}
        {status.last_sync_at ? ` · Última sync: ${formatDateTime(status.last_sync_at)}` : ''}
      </p>
      <div className="button-row">
        <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void cloud.syncNow()}>
          {busy ? 'Sincronizando...' : 'Sincronizar Ahora'}
        </button>
        {isOwner && (
          <button type="button" className="btn btn-danger" disabled={busy} onClick={cloud.askDisable}>
            Desactivar Sync
          </button>
        )}
      </div>
      {cloud.confirmingDisable && (
        <ConfirmDialog
          title="¿Desactivar la sincronización?"
          message="Esta terminal dejará de enviar y recibir cambios de la Nube. Las ventas se siguen guardando en este equipo y puede volver a unirla con el Código y Token de la tienda."
          confirmLabel="Sí, desactivar"
          danger
          busy={busy}
          onConfirm={() => void cloud.disableSync()}
          onCancel={cloud.cancelDisable}
        />
      )}
    </div>
  );
}
