// The expenses view ("Gastos"): records the shop's operating expenses in
// dollars or bolivars, can take one paid in cash out of the open register,
// lists the expenses of a date range by category and, for owners and
// supervisors, shows the profit of the period. The core converts the
// amounts and works out the period; a cashier gets only their own expenses
// of today whatever range is asked. Failures are error notices; nothing on
// the screen is cleared by one.

import { ConfirmDialog } from '../../components/ConfirmDialog';
import { isPrivileged } from '../../lib/roles';
import type { ActiveRegisterDto, ActiveUser, StoreSettingsDto } from '../../lib/types';
import { ExpenseForm } from './ExpenseForm';
import { ExpenseList } from './ExpenseList';
import { CashierSummary, PeriodSummary } from './PeriodSummary';
import { RangePresets } from './RangePresets';
import { useExpenses } from './useExpenses';
import './expenses.css';

interface ExpensesScreenProps {
  user: ActiveUser;
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
}

export function ExpensesScreen({ user, settings, activeRegister }: ExpensesScreenProps) {
  const privileged = isPrivileged(user.role);
  const s = useExpenses();

  return (
    <div className="expenses-screen">
      <header className="expenses-head">
        <div className="expenses-head-text">
          <h1>Gastos y Egresos del Negocio</h1>
          <p className="muted">Control de salidas operativas, descuento automático de caja y utilidad neta real.</p>
        </div>
        <RangePresets active={s.activePreset} onChoose={s.choosePreset} />
      </header>

      {privileged ? <PeriodSummary report={s.report} /> : <CashierSummary report={s.report} />}

      <div className="expenses-columns">
        <ExpenseForm bcvRate={settings.bcv_rate} activeRegister={activeRegister} saving={s.saving} onSave={s.save} />
        <ExpenseList
          report={s.report}
          loading={s.loading}
          from={s.from}
          to={s.to}
          category={s.category}
          canDelete={privileged}
          onFromChange={s.setFrom}
          onToChange={s.setTo}
          onCategoryChange={s.setCategory}
          onDelete={s.setDeleting}
        />
      </div>

      {s.deleting && (
        <ConfirmDialog
          title="Eliminar gasto"
          message="¿Eliminar este gasto del registro?"
          confirmLabel="Eliminar"
          danger
          busy={s.deleteBusy}
          onConfirm={() => void s.confirmDelete()}
          onCancel={() => s.setDeleting(null)}
        />
      )}
    </div>
  );
}
