// What the network answers now: this machine's addresses, the local service,
// its automatic start and the main register that answers.

import type { NetworkStatusDto } from '../../../lib/types';
import { mainRegisterText } from './networkRules';

export function NetworkTiles({ status }: { status: NetworkStatusDto }) {
  return (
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
          {mainRegisterText(status)}
        </span>
      </div>
    </div>
  );
}
