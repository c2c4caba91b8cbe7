// The expenses of the chosen range and category: the filters, a chip per
// category total and one row per expense, newest as the core sends them.
// Owners and supervisors may delete an expense.

import { Trash2 } from 'lucide-react';
import { formatBs, formatUsd } from '../../lib/format';
import type { ExpenseItemDto, ExpensesReportDto } from '../../lib/types';
import { EXPENSE_CATEGORIES, methodLabel } from './expenseCatalog';

interface ExpenseListProps {
  report: ExpensesReportDto | null;
  loading: boolean;
  from: string;
  to: string;
  category: string;
  canDelete: boolean;
  onFromChange: (date: string) => void;
  onToChange: (date: string) => void;
  onCategoryChange: (category: string) => void;
  onDelete: (item: ExpenseItemDto) => void;
}

function itemLine(item: ExpenseItemDto): string {
  const line = `${item.expense_date} · ${methodLabel(item.payment_method)} · Por ${item.user_name}`;
  return item.notes ? `${line} · ${item.notes}` : line;
}

export function ExpenseList({
  report,
  loading,
  from,
  to,
  category,
  canDelete,
  onFromChange,
  onToChange,
  onCategoryChange,
  onDelete,
}: ExpenseListProps) {
  const items = report?.items ?? [];
  const byCategory = report?.by_category ?? [];
  return (
    <section className="card expenses-list" aria-label="Movimientos de Gastos">
      <div className="expenses-filters">
        <label className="field">
          <span>Desde</span>
          <input type="date" value={from} onChange={(e) => onFromChange(e.target.value)} />
        </label>
        <label className="field">
          <span>Hasta</span>
          <input type="date" value={to} onChange={(e) => onToChange(e.target.value)} />
        </label>
        <label className="field expenses-filter-category">
          <span>Categoría</span>
          <select value={category} onChange={(e) => onCategoryChange(e.target.value)}>
            <option value="ALL">Todas las categorías</option>
            {EXPENSE_CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
      </div>
      {byCategory.length > 0 && (
        <ul className="expenses-chips" aria-label="Totales por categoría">
          {byCategory.map((c) => (
            <li key={c.category} className="expenses-chip">
              <span className="ellipsis">{c.category}</span>
              <span className="mono bold">{formatUsd(c.total_usd)}</span>
            </li>
          ))}
        </ul>
      )}
      <h2 className="expenses-list-title">
        {`Movimientos de Gastos (${items.length})`}
        {loading && <span className="small muted expenses-loading">Actualizando...</span>}
      </h2>
      {items.length === 0 ? (
        <p className="muted expenses-empty">No hay gastos registrados en este rango de fechas.</p>
      ) : (
        <ul className="expenses-items">
          {items.map((item) => (
            <li key={item.id} className="expenses-item">
              <div className="expenses-item-main">
                <div className="expenses-item-title">
                  <span className="bold">{item.description}</span>
                  <span className="badge badge-grey">{item.category}</span>
                  {item.deduct_from_register && <span className="badge badge-sky">Descontado de caja</span>}
                </div>
                <span className="small muted">{itemLine(item)}</span>
              </div>
              <div className="expenses-item-amounts">
                <span className="mono bold expenses-out">{`-${formatUsd(item.amount_usd)}`}</span>
                <span className="mono small muted">{formatBs(item.amount_bs)}</span>
              </div>
              {canDelete && (
                <button
                  type="button"
                  className="icon-button expenses-delete"
                  title="Eliminar gasto"
                  aria-label="Eliminar gasto"
                  onClick={() => onDelete(item)}
                >
                  <Trash2 size={18} aria-hidden="true" />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
