// The staff screen's state: the team and the commissions of the chosen range
// (each read by its own loader; only the newest answer lands and a failed
// read leaves the lists as they were, without a message), and the two
// writes, adding an employee and switching one on or off. Their refusals go
// to the red box above the form; each is sent once however often it is clicked.

import { useState } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { getCommissionsReport, listUsersPublic, saveUser } from '../../lib/commands';
import { todayLocalDate } from '../../lib/format';
import type { CommissionSummaryDto, PublicUserSummary, SaveUserInput } from '../../lib/types';
import type { ReportRange } from './staff';

const NO_USERS: PublicUserSummary[] = [];
const NO_COMMISSIONS: CommissionSummaryDto[] = [];

export function useStaff() {
  const [range, setRange] = useState<ReportRange>(() => ({ from: todayLocalDate(), to: todayLocalDate() }));
  const [error, setError] = useState('');
  const team = useLoader(async () => (await listUsersPublic()) ?? NO_USERS, NO_USERS);
  const commissions = useLoader(
    async () => (await getCommissionsReport(range.from, range.to)) ?? NO_COMMISSIONS,
    NO_COMMISSIONS,
    [range],
  );
  const saving = useAction(setError);
  const toggling = useAction(setError);

  // A change of the team changes who earns commissions too.
  const reload = () => {
    void team.reload().catch(() => undefined);
    void commissions.reload().catch(() => undefined);
  };

  /** Resolves true when the employee was stored. */
  const save = async (input: SaveUserInput): Promise<boolean> => {
    setError('');
    const stored = await saving.run(() => saveUser(input).then(() => true), 'Empleado registrado');
    if (!stored) return false;
    reload();
    return true;
  };

  const toggle = async (u: PublicUserSummary) => {
    setError('');
    const saved = await toggling.run(() =>
      saveUser({
        id: u.id,
        full_name: u.full_name,
        role: u.role,
        pin: null,
        commission_pct: u.commission_pct,
        active: !u.active,
      }).then(() => true),
    );
    if (saved) reload();
  };

  return {
    users: team.data,
    commissions: commissions.data,
    range,
    setRange,
    error,
    saving: saving.busy,
    save,
    toggling: toggling.busy,
    toggle,
  };
}
