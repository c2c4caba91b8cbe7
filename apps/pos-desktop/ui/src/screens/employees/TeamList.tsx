// "Equipo Registrado": everyone with their role and commission, and the
// active/inactive switch for all but owners.

import type { PublicUserSummary } from '../../lib/types';
import { percentText } from './staff';

interface TeamListProps {
  users: readonly PublicUserSummary[];
  /** A switch is being saved: every switch waits. */
  busy: boolean;
  onToggle: (user: PublicUserSummary) => void;
}

export function TeamList({ users, busy, onToggle }: TeamListProps) {
  return (
    <section className="card staff-team" aria-labelledby="staff-team-title">
      <h2 id="staff-team-title">Equipo Registrado</h2>
      <ul className="staff-list" aria-label="Equipo Registrado">
        {users.map((u) => (
          <li key={u.id} className={`staff-member ${u.active ? '' : 'staff-member-inactive'}`}>
            <div className="staff-member-text">
              <span className="bold staff-member-name">{u.full_name}</span>
              <span className="muted small">
                Rol: {u.role.toUpperCase()} · Comisión: {percentText(u.commission_pct)}
              </span>
            </div>
            {u.role !== 'owner' && (
              <button
                type="button"
                className={`btn btn-small ${u.active ? 'staff-active' : 'btn-light'}`}
                aria-label={`${u.full_name}: ${u.active ? 'Activo' : 'Inactivo'}`}
                aria-pressed={u.active}
                disabled={busy}
                onClick={() => onToggle(u)}
              >
                {u.active ? 'Activo' : 'Inactivo'}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
