// The period's figures above the expenses: for owners and supervisors the
// sales, gross profit, expenses and net profit with a bar of where the
// sales went; for a cashier one line with their own expenses of today.

import { formatBs, formatUsd, todayLocalDate } from '../../lib/format';
import type { ExpensesReportDto } from '../../lib/types';
import { barShares, marginPercent } from './expenseFigures';

const expensesText = (usd: number): string => (usd > 0 ? `-${formatUsd(usd)}` : formatUsd(0));

export function CashierSummary({ report }: { report: ExpensesReportDto | null }) {
  const usd = report?.total_expenses_usd ?? 0;
  return (
    <p className="expenses-cashier-line">
      <span className="bold">{`Mis Gastos Registrados Hoy (${todayLocalDate()})`}</span>{' '}
      <span className="mono bold expenses-out">{expensesText(usd)}</span>{' '}
      <span className="muted">{`(${formatBs(report?.total_expenses_bs ?? 0)} · ${report?.count ?? 0} mov.)`}</span>
    </p>
  );
}

export function PeriodSummary({ report }: { report: ExpensesReportDto | null }) {
  const sales = report?.period_sales_usd ?? 0;
  const cost = report?.period_cogs_usd ?? 0;
  const gross = report?.period_gross_profit_usd ?? 0;
  const expenses = report?.total_expenses_usd ?? 0;
  const net = report?.period_net_profit_usd ?? 0;
  const shares = barShares(sales, cost, expenses, net);
  const segments = [
    { key: 'cost', share: shares.cost, tip: 'Costo mercancía' },
    { key: 'expenses', share: shares.expenses, tip: 'Gastos operativos' },
    { key: 'net', share: shares.net, tip: 'Ganancia neta' },
  ];
  return (
    <section className="expenses-summary" aria-label="Resumen del período">
      <div className="expenses-tiles">
        <div className="expenses-tile">
          <span className="tile-label">Ventas</span>
          <span className="expenses-tile-value mono">{formatUsd(sales)}</span>
          <span className="small muted">{`Costo mercancía: ${formatUsd(cost)}`}</span>
        </div>
        <div className="expenses-tile">
          <span className="tile-label">Utilidad Bruta</span>
          <span className="expenses-tile-value mono">{formatUsd(gross)}</span>
          <span className="small muted">Ventas menos costo</span>
        </div>
        <div className="expenses-tile expenses-tile-out">
          <span className="tile-label">
            Gastos <span className="expenses-count">{`${report?.count ?? 0} mov.`}</span>
          </span>
          <span className="expenses-tile-value mono">{expensesText(expenses)}</span>
          <span className="small mono">{formatBs(report?.total_expenses_bs ?? 0)}</span>
        </div>
        <div className={`expenses-tile ${net < 0 ? 'expenses-tile-loss' : 'expenses-tile-net'}`}>
          <span className="tile-label">
            Ganancia Neta Real{' '}
            {sales > 0 && <span className="badge expenses-margin">{`Margen ${marginPercent(sales, net)}%`}</span>}
          </span>
          <span className="expenses-tile-value mono">{formatUsd(net)}</span>
          <span className="small muted">Utilidad bruta menos egresos del período</span>
        </div>
      </div>
      {(sales > 0 || expenses > 0) && (
        <div className="expenses-bar-block">
          <div className="expenses-bar" role="img" aria-label="Distribución de las ventas del período">
            {segments
              .filter((s) => s.share > 0)
              .map((s) => (
                <span
                  key={s.key}
                  className={`expenses-bar-${s.key}`}
                  title={s.tip}
                  style={{ width: `${s.share}%` }}
                />
              ))}
          </div>
          <div className="expenses-legend">
            <span>
              <i className="expenses-dot expenses-bar-cost" />
              {`Costo (${Math.round(shares.cost)}%)`}
            </span>
            <span>
              <i className="expenses-dot expenses-bar-expenses" />
              {`Gastos (${Math.round(shares.expenses)}%)`}
            </span>
            <span>
              <i className="expenses-dot expenses-bar-net" />
              {`Ganancia Neta (${Math.round(shares.net)}%)`}
            </span>
          </div>
        </div>
      )}
    </section>
  );
}
