// "Registrar Nuevo Gasto": what was spent, in which currency and how it was
// paid. An expense paid in cash while this terminal has a shift open can be
// taken out of the drawer, so the blind close expects that much less. After
// a save the description, amount and notes are cleared; the category,
// currency, method and date stay for the next expense.

import { useId, useState, type ChangeEvent, type FormEvent } from 'react';
import { formatBs, formatUsd, selectOnFocus, todayLocalDate } from '../../lib/format';
import type { ActiveRegisterDto, CreateExpenseInput, CurrencyCode } from '../../lib/types';
import {
  EXPENSE_CATEGORIES,
  EXPENSE_PAYMENT_METHODS,
  isCashMethod,
  methodForCurrency,
  type ExpenseMethodCode,
} from './expenseCatalog';
import { amountOf, equivalents, isWholeCents, previewRate } from './expenseFigures';

export const AMOUNT_FIELD_INVALID = 'Ingrese un monto de al menos 0,01 con hasta dos decimales (ej: 12,50).';

interface ExpenseFormProps {
  bcvRate: number;
  activeRegister: ActiveRegisterDto | null;
  saving: boolean;
  /** Resolves true when the expense was stored. */
  onSave: (input: CreateExpenseInput) => Promise<boolean>;
}

// The field's own check: empty is left to `required`; anything typed must
// read as at least one cent in whole cents.
function amountProblem(text: string): string {
  if (text.trim() === '') return '';
  const amount = amountOf(text);
  return amount >= 0.01 && isWholeCents(amount) ? '' : AMOUNT_FIELD_INVALID;
}

export function ExpenseForm({ bcvRate, activeRegister, saving, onSave }: ExpenseFormProps) {
  const id = useId();
  const [category, setCategory] = useState(EXPENSE_CATEGORIES[0]);
  const [description, setDescription] = useState('');
  const [currency, setCurrency] = useState<CurrencyCode>('USD');
  const [amountText, setAmountText] = useState('');
  const [method, setMethod] = useState<ExpenseMethodCode>('efectivo_usd');
  const [deduct, setDeduct] = useState(false);
  const [expenseDate, setExpenseDate] = useState(todayLocalDate);
  const [notes, setNotes] = useState('');

  const rate = previewRate(bcvRate);
  const amount = amountOf(amountText);
  const equivalent = equivalents(amount, currency, rate);
  const deductionPossible = activeRegister !== null && isCashMethod(method);

  const chooseCurrency = (next: CurrencyCode) => {
    setCurrency(next);
    setMethod((m) => methodForCurrency(m, next));
  };

  const typeAmount = (e: ChangeEvent<HTMLInputElement>) => {
    setAmountText(e.target.value);
    e.target.setCustomValidity(amountProblem(e.target.value));
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const stored = await onSave({
      category,
      description,
      currency,
      amount,
      payment_method: method,
      deduct_from_register: deductionPossible && deduct,
      expense_date: expenseDate || null,
      notes: notes.trim(),
    });
    if (stored) {
      setDescription('');
      setAmountText('');
      setNotes('');
      setDeduct(false);
    }
  };

  return (
    <section className="card expenses-form" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Registrar Nuevo Gasto</h2>
      <form className="stack" onSubmit={(e) => void submit(e)}>
        <label className="field">
          <span>Categoría</span>
          <select value={category} onChange={(e) => setCategory(e.target.value)}>
            {EXPENSE_CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>Concepto / Descripción *</span>
          <input
            required
            placeholder="Ej: Compra de bolsas, pago flete, alquiler..."
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        <div className="expenses-form-row">
          <div className="field">
            <span id={`${id}-currency`}>Moneda</span>
            <div className="expenses-currency" role="group" aria-labelledby={`${id}-currency`}>
              {(
                [
                  ['USD', 'USD'],
                  ['VES', 'Bs'],
                ] as const
              ).map(([code, label]) => (
                <button
                  key={code}
                  type="button"
                  aria-pressed={currency === code}
                  className={`btn btn-small ${currency === code ? 'btn-dark' : 'btn-light'}`}
                  onClick={() => chooseCurrency(code)}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
          <label className="field">
            <span>{currency === 'VES' ? 'Monto (Bs) *' : 'Monto ($) *'}</span>
            <input
              className="mono money-input"
              type="text"
              inputMode="decimal"
              autoComplete="off"
              required
              placeholder="0.00"
              value={amountText}
              onFocus={selectOnFocus}
              onChange={typeAmount}
            />
          </label>
        </div>
        {amount > 0 && (
          <p className="expenses-equivalent">
            {`Equivalente (BCV ${formatBs(rate)}):`}{' '}
            <span className="mono bold">{currency === 'VES' ? formatUsd(equivalent.usd) : formatBs(equivalent.bs)}</span>
          </p>
        )}
        <div className="expenses-form-row">
          <label className="field">
            <span>Método de Pago</span>
            <select value={method} onChange={(e) => setMethod(e.target.value as ExpenseMethodCode)}>
              {EXPENSE_PAYMENT_METHODS.map((m) => (
                <option key={m.code} value={m.code}>
                  {m.label}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span>Fecha</span>
            <input type="date" value={expenseDate} onChange={(e) => setExpenseDate(e.target.value)} />
          </label>
        </div>
        <label className={`expenses-deduct ${deductionPossible ? '' : 'expenses-deduct-off'}`}>
          <input
            type="checkbox"
            disabled={!deductionPossible}
            checked={deductionPossible && deduct}
            onChange={(e) => setDeduct(e.target.checked)}
          />
          <span>
            <span className="bold">Descontar del efectivo en caja abierta</span>
            <span className="small muted expenses-deduct-note">
              {deductionPossible
                ? `Se restará automáticamente del cierre ciego de "${activeRegister?.terminal_name ?? ''}".`
                : 'Disponible al pagar en Efectivo USD/Bs con una caja abierta.'}
            </span>
          </span>
        </label>
        <label className="field">
          <span>Nota / Factura (opcional)</span>
          <input placeholder="Ej: Recibo #042" value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <button type="submit" className="btn btn-primary btn-block btn-large" disabled={saving}>
          {saving ? 'Guardando...' : 'Registrar Gasto'}
        </button>
      </form>
    </section>
  );
}
