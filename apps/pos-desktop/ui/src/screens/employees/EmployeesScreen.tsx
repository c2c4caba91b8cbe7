// The staff view ("Personal"), for owners and supervisors: adds floor sellers
// (commission, no login), cashiers and supervisors (PIN), switches accounts
// on and off, and shows the commissions of a date range. The core stores and
// checks the users and works out the commissions; its refusals show in the
// red box above the form, which keeps what was typed. Anyone else sees one
// line and nothing is asked of the core.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, getCommissionsReport, listUsersPublic, saveUser } from '../../lib/commands';
import { todayLocalDate } from '../../lib/format';
import { isPrivileged } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type { ActiveUser, CommissionSummaryDto, PublicUserSummary, SaveUserInput } from '../../lib/types';
import { CommissionReport } from './CommissionReport';
import { EmployeeForm } from './EmployeeForm';
import type { ReportRange } from './staff';
import { TeamList } from './TeamList';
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
  const toast = useToast();
  const [users, setUsers] = useState<PublicUserSummary[]>([]);
  const [commissions, setCommissions] = useState<CommissionSummaryDto[]>([]);
  const [range, setRange] = useState<ReportRange>(() => ({ from: todayLocalDate(), to: todayLocalDate() }));
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [busyId, setBusyId] = useState<number | null>(null);
  const latest = useRef(0);
  const alive = useRef(true);

  // Only the newest load may land: two quick date changes never show the
  // first range's commissions last. A failed load leaves the lists as they were.
  const load = useCallback(async () => {
    const ticket = ++latest.current;
    const current = () => alive.current && ticket === latest.current;
    try {
      const fresh = await listUsersPublic();
      if (current()) setUsers(fresh ?? []);
      const report = await getCommissionsReport(range.from, range.to);
      if (current()) setCommissions(report ?? []);
    } catch {
      // nothing is shown for a failed load
    }
  }, [range]);

  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const save = async (input: SaveUserInput): Promise<boolean> => {
    if (saving) return false;
    setError('');
    setSaving(true);
    try {
      await saveUser(input);
      toast.success('Empleado registrado');
      void load();
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (u: PublicUserSummary) => {
    if (busyId !== null) return;
    setError('');
    setBusyId(u.id);
    try {
      await saveUser({
        id: u.id,
        full_name: u.full_name,
        role: u.role,
        pin: null,
        commission_pct: u.commission_pct,
        active: !u.active,
      });
      void load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusyId(null);
    }
  };

  return (
    <div className="staff-screen">
      <h1 className="staff-title">Equipo y Comisiones</h1>
      <div className="staff-columns">
        <EmployeeForm error={error} saving={saving} onSave={save} />
        <TeamList users={users} busyId={busyId} onToggle={(u) => void toggle(u)} />
      </div>
      <CommissionReport rows={commissions} range={range} onRange={setRange} />
    </div>
  );
}
