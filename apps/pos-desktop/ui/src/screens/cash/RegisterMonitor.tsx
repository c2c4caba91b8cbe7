// "Monitor de Cajas Abiertas en Tienda": every shift open in the shop right
// now, with who opened it and what it has sold (owners and supervisors).

import { useId } from 'react';
import { formatBs, formatUsd } from '../../lib/format';
import type { ActiveRegisterDto } from '../../lib/types';

interface RegisterMonitorProps {
  registers: readonly ActiveRegisterDto[];
  onRefresh: () => void;
}

export function RegisterMonitor({ registers, onRefresh }: RegisterMonitorProps) {
  const id = useId();
  return (
    <section className="cash-block" aria-labelledby={`${id}-title`}>
      <div className="section-head">
        <h2 id={`${id}-title`}>{`Monitor de Cajas Abiertas en Tienda (${registers.length})`}</h2>
        <button type="button" className="btn btn-light btn-small" onClick={onRefresh}>
          Actualizar
        </button>
      </div>
      {registers.length === 0 ? (
        <p className="muted">Ninguna caja tiene turno abierto actualmente en la tienda.</p>
      ) : (
        <ul className="cash-monitor-grid">
          {registers.map((r) => (
            <li key={r.id} className="cash-monitor-card">
              <div className="cash-monitor-head">
                <span className="bold ellipsis">
                  {r.branch_code ? `${r.branch_code} · ` : ''}
                  {r.terminal_name}
                </span>
                <span className="badge badge-emerald">{`Turno #${r.id}`}</span>
              </div>
              <span className="small ellipsis">{`Cajero: ${r.opened_by_name}`}</span>
              <span className="small muted">{`${r.sales_count} ventas`}</span>
              <span className="mono bold">
                {formatUsd(r.total_sold_usd)} <span className="muted small">({formatBs(r.total_sold_bs)})</span>
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
