// The store code and token of the provisioning just made, each with a copy button.

import { useToast } from '../../../lib/toast';
import type { ProvisionResultDto } from '../../../lib/types';

export function ProvisionBox({ provision }: { provision: ProvisionResultDto }) {
  const toast = useToast();
  const copy = async (value: string, done: string) => {
    try {
      await navigator.clipboard.writeText(value);
      toast.success(done);
    } catch {
      toast.error('No se pudo copiar al portapapeles.');
    }
  };
  return (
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
  );
}
