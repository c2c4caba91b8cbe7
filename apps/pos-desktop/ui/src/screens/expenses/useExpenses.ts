// The expenses screen's state: the range and category asked for, the report
// of the core for them (a failed load is an error notice and keeps the last
// report shown; only the newest question may land), and the save and delete
// of an expense, each sent once however often it is clicked.

import { useState } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { createExpense, deleteExpense, listExpenses } from '../../lib/commands';
import { firstOfMonthLocalDate, todayLocalDate } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { CreateExpenseInput, ExpenseItemDto, ExpensesReportDto } from '../../lib/types';
import { RANGE_PRESETS, presetRange, type RangePreset } from './expenseFigures';

export function useExpenses() {
  const toast = useToast();
  const [from, setFrom] = useState(firstOfMonthLocalDate);
  const [to, setTo] = useState(todayLocalDate);
  const [category, setCategory] = useState('ALL');
  const [deleting, setDeleting] = useState<ExpenseItemDto | null>(null);
  const loaded = useLoader<ExpensesReportDto | null>(
    () => listExpenses(from, to, category),
    null,
    [from, to, category],
    toast.error,
  );
  const saving = useAction();
  const removing = useAction();
  const reload = () => void loaded.reload().catch(() => undefined);

  /** Resolves true when the expense was stored. */
  const save = async (input: CreateExpenseInput): Promise<boolean> => {
    if (input.description.trim() === '') {
      toast.error('Ingresa el concepto del gasto.');
      return false;
    }
    if (!(input.amount > 0)) {
      toast.error('El monto debe ser mayor a cero.');
      return false;
    }
    const stored = await saving.run(
      () => createExpense({ ...input, description: input.description.trim() }).then(() => true),
      'Gasto registrado correctamente.',
    );
    if (!stored) return false;
    reload();
    return true;
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    const deleted = await removing.run(() => deleteExpense(deleting.id).then(() => true), 'Gasto eliminado.');
    setDeleting(null);
    if (deleted) reload();
  };

  const choosePreset = (id: RangePreset) => {
    const range = presetRange(id);
    setFrom(range.from);
    setTo(range.to);
  };
  const activePreset = RANGE_PRESETS.find((p) => {
    const range = presetRange(p.id);
    return range.from === from && range.to === to;
  })?.id;

  return {
    report: loaded.data,
    loading: loaded.busy,
    from,
    to,
    category,
    setFrom,
    setTo,
    setCategory,
    activePreset,
    choosePreset,
    save,
    saving: saving.busy,
    deleting,
    setDeleting,
    deleteBusy: removing.busy,
    confirmDelete,
  };
}
