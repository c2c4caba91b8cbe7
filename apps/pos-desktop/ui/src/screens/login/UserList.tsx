// The users who may log in, the owner shown as "Administrador"; a click
// chooses one.

import { roleLabel } from '../../lib/roles';
import type { PublicUserSummary } from '../../lib/types';

interface UserListProps {
  users: readonly PublicUserSummary[];
  selectedId: number | null;
  onChoose: (id: number) => void;
}

export function UserList({ users, selectedId, onChoose }: UserListProps) {
  return (
    <div className="user-list" role="listbox" aria-label="Usuarios">
      {users.length === 0 && <p className="muted">No se cargaron usuarios. Verifique su conexión de red o use Modo Local.</p>}
      {users.map((u) => {
        const isSelected = u.id === selectedId;
        return (
          <button
            key={u.id}
            type="button"
            role="option"
            aria-selected={isSelected}
            title={u.full_name}
            className={`user-row ${isSelected ? 'selected' : ''}`}
            onClick={() => onChoose(u.id)}
          >
            <span className="user-name">{u.role === 'owner' ? 'Administrador' : u.full_name}</span>
            {u.role !== 'owner' && <span className="user-role">{roleLabel(u.role)}</span>}
          </button>
        );
      })}
    </div>
  );
}
