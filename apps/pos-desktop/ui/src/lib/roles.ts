// Role names shown to staff, and the one privilege test the screens share.
// Sellers have no label: they are picked at the till and never log in.

export const ROLE_LABELS: Readonly<Record<string, string>> = {
  owner: 'Administrador',
  supervisor: 'Supervisor',
  cashier: 'Cajero',
};

/** The label of a role, or the role code itself when it has none. */
export const roleLabel = (role: string): string => ROLE_LABELS[role] ?? role;

/** Owners and supervisors see every view; everybody else only the till's. */
export const isPrivileged = (role: string | null | undefined): boolean => role === 'owner' || role === 'supervisor';
