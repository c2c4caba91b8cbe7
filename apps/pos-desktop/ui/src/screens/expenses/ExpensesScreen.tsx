// The expenses view ("Gastos"): records the shop's operating expenses in
// dollars or bolivars, can take one paid in cash out of the open register,
// lists the expenses of a date range by category and, for owners and
// supervisors, shows the profit of the period. The core converts the
// amounts and works out the period; a cashier gets only their own expenses
// of today whatever range is asked. Failures are error notices; nothing on
// the screen is cleared by one.

import { useCallback, useEffect, useRef, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { createExpense, deleteExpense, errorText, listExpenses } from '../../lib/commands';
import { firstOfMonthLocalDate, todayLocalDate } from '../../lib/format';
import { isPrivileged } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  ActiveUser,
  CreateExpenseInput,
  ExpenseItemDto,
  ExpensesReportDto,
  StoreSettingsDto,
} from '../../lib/types';
import { ExpenseForm } from './ExpenseForm';
import { ExpenseList } from './ExpenseList';
import { RANGE_PRESETS, presetRange } from './expenseFigures';
import { CashierSummary, PeriodSummary } from './PeriodSummary';
import './expenses.css';

interface ExpensesScreenProps {
  user: ActiveUser;
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
}

export function ExpensesScreen({ user, settings, activeRegister }: ExpensesScreenProps) {
  const toast = useToast();
  const privileged = isPrivileged(user.role);
  const [from, setFrom] = useState(firstOfMonthLocalDate);
  const [to, setTo] = useState(todayLocalDate);
  const [category, setCategory] = useState('ALL');
  const [report, setReport] = useState<ExpensesReportDto | null>(null);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const [deleting, setDeleting] = useState<ExpenseItemDto | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const loadTicket = useRef(0);

  // Only the newest request may replace the report: changing the range twice
  // quickly never shows the first range's answer last.
  const load = useCallback(async () => {
    const ticket = ++loadTicket.current;
    setLoading(true);
    try {
      const fresh = await listExpenses(from, to, category);
      if (ticket === loadTicket.current) setReport(fresh);
    } catch (e) {
      if (ticket === loadTicket.current) toast.error(errorText(e));
    } finally {
      if (ticket === loadTicket.current) setLoading(false);
    }
  }, [from, to, category, toast]);

  useEffect(() => {
    void load();
  }, [load]);
  useEffect(
    () => () => {
      loadTicket.current++;
    },
    [],
  );

  const save = async (input: CreateExpenseInput): Promise<boolean> => {
    if (input.description.trim() === '') {
      toast.error('Ingresa el concepto del gasto.');
      return false;
    }
    if (!(input.amount > 0)) {
      toast.error('El monto debe ser mayor a cero.');
      return false;
    }
    // A double click sends the expense once.
    if (savingNow.current) return false;
    savingNow.current = true;
    setSaving(true);
    try {
      await createExpense({ ...input, description: input.description.trim() });
      toast.success('Gasto registrado correctamente.');
      void load();
      return true;
    } catch (e) {
      toast.error(errorText(e));
      return false;
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    setDeleteBusy(true);
    try {
      await deleteExpense(deleting.id);
      toast.success('Gasto eliminado.');
      void load();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setDeleteBusy(false);
      setDeleting(null);
    }
  };

  const activePreset = RANGE_PRESETS.find((p) => {
    const range = presetRange(p.id);
    return range.from === from && range.to === to;
  })?.id;

  return (
    <div className="expenses-screen">
      <header className="expenses-head">
        <div className="expenses-head-text">
          <h1>Gastos y Egresos del Negocio</h1>
          <p className="muted">Control de salidas operativas, descuento automático de caja y utilidad neta real.</p>
        </div>
        <div className="expenses-presets" role="group" aria-label="Rango de fechas">
          {RANGE_PRESETS.map((p) => (
            <button
              key={p.id}
              type="button"
              aria-pressed={activePreset === p.id}
              className={`btn btn-small ${activePreset === p.id ? 'btn-dark' : 'btn-light'}`}
              onClick={() => {
                const range = presetRange(p.id);
                setFrom(range.from);
                setTo(range.to);
              }}
            >
              {p.label}
            </button>
          ))}
        </div>
      </header>

      {privileged ? <PeriodSummary report={report} /> : <CashierSummary report={report} />}

      <div className="expenses-columns">
        <ExpenseForm
          bcvRate={settings.bcv_rate}
          activeRegister={activeRegister}
          saving={saving}
          onSave={save}
        />
        <ExpenseList
          report={report}
          loading={loading}
          from={from}
          to={to}
          category={category}
          canDelete={privileged}
          onFromChange={setFrom}
          onToChange={setTo}
          onCategoryChange={setCategory}
          onDelete={setDeleting}
        />
      </div>

      {deleting && (
        <ConfirmDialog
          title="Eliminar gasto"
          message="¿Eliminar este gasto del registro?"
          confirmLabel="Eliminar"
          danger
          busy={deleteBusy}
          onConfirm={() => void confirmDelete()}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
