// The selected branch: who it is, the owner's package exports for a remote
// branch, and three tabs (assigned stock, recent sales, registers).

import { useId, type ReactNode } from 'react';
import type { BranchPackageKind, BranchSummaryDto } from '../../lib/types';

export type DetailTab = 'inventory' | 'sales' | 'registers';

interface BranchDetailProps {
  branch: BranchSummaryDto;
  isOwner: boolean;
  busy: boolean;
  tab: DetailTab;
  counts: Readonly<Record<DetailTab, number>>;
  onTab: (tab: DetailTab) => void;
  onExport: (kind: BranchPackageKind, branch: BranchSummaryDto) => void;
  children: ReactNode;
}

const TAB_LABELS: Readonly<Record<DetailTab, string>> = {
  inventory: 'Inventario',
  sales: 'Ventas Recientes',
  registers: 'Cajas y Cierres',
};

const TABS: readonly DetailTab[] = ['inventory', 'sales', 'registers'];

export function BranchDetail({ branch, isOwner, busy, tab, counts, onTab, onExport, children }: BranchDetailProps) {
  const id = useId();
  return (
    <section className="panel branch-detail" aria-labelledby={`${id}-title`}>
      <div className="branch-detail-head">
        <div className="branch-detail-who">
          <h2 id={`${id}-title`}>
            <span className="mono">{branch.code}</span> · {branch.name}
          </h2>
          <p className="muted small">
            {branch.is_local
              ? 'Tienda ejecutándose en este dispositivo.'
              : 'Sucursal remota administrada mediante paquetes cifrados .cbxsync (WhatsApp/Correo).'}
          </p>
        </div>
        {!branch.is_local && isOwner && (
          <div className="branch-actions">
            <button type="button" className="btn btn-dark btn-small" disabled={busy} onClick={() => onExport('branch_init', branch)}>
              Exportar Alta Inicial (.cbxsync)
            </button>
            <button
              type="button"
              className="btn btn-primary btn-small"
              disabled={busy}
              onClick={() => onExport('catalog_update', branch)}
            >
              Enviar Catálogo / Precios (.cbxsync)
            </button>
          </div>
        )}
      </div>
      <div className="subtab-bar branch-tabs" role="tablist" aria-label={`Detalle de ${branch.code}`}>
        {TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            id={`${id}-tab-${t}`}
            aria-selected={tab === t}
            className={`subtab ${tab === t ? 'subtab-on' : ''}`}
            onClick={() => onTab(t)}
          >
            {`${TAB_LABELS[t]} (${counts[t]})`}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-labelledby={`${id}-tab-${tab}`}>
        {children}
      </div>
    </section>
  );
}
