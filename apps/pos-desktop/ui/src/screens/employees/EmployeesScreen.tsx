// The staff view ("Personal"), for owners and supervisors: adds floor sellers
// (commission, no login), cashiers and supervisors (PIN), switches accounts
// on and off, and shows the commissions of a date range. The core stores and
// checks the users and works out the commissions; its refusals show in the
// red box above the form, which keeps what was typed. Anyone else sees one
// line and nothing is asked of the core.

import { isPrivileged } from '../../lib/roles';
import type { ActiveUser } from '../../lib/types';
import { CommissionReport } from './CommissionReport';
import { EmployeeForm } from './EmployeeForm';
import { TeamList } from './TeamList';
import { useStaff } from './useStaff';
import './employees.css';

interface EmployeesScreenProps {
  user: Pick<ActiveUser, 'role'>;
}

export function EmployeesScreen({ user }: EmployeesScreenProps) {
  if (!isPrivileged(user.role)) {
    return (
      <section className="panel staff-restricted">
        <p>Solo el Dueño o Supervisor puede gestionar empleados y comisiones.</p>
      </section>
    );
  }
  return <StaffManager />;
}

function StaffManager() {
  const s = useStaff();
  return (
    <div className="staff-screen">
      <h1 className="staff-title">Equipo y Comisiones</h1>
      <div className="staff-columns">
        <EmployeeForm error={s.error} saving={s.saving} onSave={s.save} />
        <TeamList users={s.users} busy={s.toggling} onToggle={(u) => void s.toggle(u)} />
      </div>
      <CommissionReport rows={s.commissions} range={s.range} onRange={s.setRange} />
    </div>
  );
}
