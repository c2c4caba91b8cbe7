// The view's title and its store-wide actions: this store's closing package,
// the cloud sync and catalogue push, a package import from a file, and the
// owner's new branch form.

import { useRef, type ChangeEvent } from 'react';
import type { BranchSummaryDto } from '../../lib/types';

interface BranchesHeaderProps {
  /** This store's own branch, whose closing is exported; null before the list came. */
  local: BranchSummaryDto | null;
  isOwner: boolean;
  busy: boolean;
  onExportClosing: (local: BranchSummaryDto) => void;
  onSyncNow: () => void;
  onPushCatalog: () => void;
  onImportChosen: (e: ChangeEvent<HTMLInputElement>) => void;
  onToggleForm: () => void;
}

export function BranchesHeader({
  local,
  isOwner,
  busy,
  onExportClosing,
  onSyncNow,
  onPushCatalog,
  onImportChosen,
  onToggleForm,
}: BranchesHeaderProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <header className="branches-head">
      <div className="branches-intro">
        <h1 className="screen-title">Multi-Sucursal e Inventario por Tienda (.cbxsync)</h1>
        <p className="muted small">
          Cada tienda trabaja 100% local con su propio Wi-Fi e inventario independiente, sin servidores externos. Al
          final del día exporte el archivo cifrado .cbxsync para enviarlo por WhatsApp o Correo.
        </p>
      </div>
      <div className="branch-actions">
        {local && (
          <button type="button" className="btn btn-dark btn-small" disabled={busy} onClick={() => onExportClosing(local)}>
            Exportar Cierre (.cbxsync)
          </button>
        )}
        <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={onSyncNow}>
          Sincronizar Nube Ahora
        </button>
        {isOwner && (
          <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={onPushCatalog}>
            Enviar Catálogo por Nube
          </button>
        )}
        <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={() => fileInput.current?.click()}>
          Importar .cbxsync
        </button>
        {isOwner && (
          <button type="button" className="btn btn-primary btn-small" onClick={onToggleForm}>
            Nueva Sucursal
          </button>
        )}
        <input
          ref={fileInput}
          type="file"
          accept=".cbxsync,*/*"
          aria-label="Archivo .cbxsync a importar"
          hidden
          onChange={onImportChosen}
        />
      </div>
    </header>
  );
}
