// The sales view ("Ventas"), for owners and supervisors: the takings of a
// month and of a year by way of payment, a Monday-first calendar of the
// month, and the sales of a free date range with their tickets, for all
// registers and branches or one of them; the same report as a PDF. Every
// figure comes from one command, asked again at each change of a filter; a
// slow answer overtaken by a newer question is dropped. A cashier sees only
// the restricted-access text and nothing is asked of the core.

import { useMemo, useState } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { exportSaleTicketPdfData, exportSalesAnalyticsPdfData, getSalesAnalytics } from '../../lib/commands';
import { savePdfResult } from '../../lib/files';
import { todayLocalDate } from '../../lib/format';
import { isPrivileged } from '../../lib/roles';
import type { ActiveUser, SaleAnalyticsRowDto, SalesAnalyticsReportDto } from '../../lib/types';
import {
  addDays,
  analyticsQuery,
  monthName,
  monthRange,
  shiftMonth,
  yearMonthOf,
  yearRange,
  type AnalyticsFilters,
  type DateRange,
} from './calendar';
import { PeriodCard } from './PeriodCard';
import { RangeSales } from './RangeSales';
import { SalesCalendar } from './SalesCalendar';
import './analytics.css';

interface SalesAnalyticsScreenProps {
  user: Pick<ActiveUser, 'id' | 'role'>;
}

export function SalesAnalyticsScreen({ user }: SalesAnalyticsScreenProps) {
  if (!isPrivileged(user.role)) {
    return (
      <section className="panel analytics-restricted">
        <h1>Acceso Restringido</h1>
        <p className="muted">El calendario y resumen general de ventas solo está disponible para el Administrador o Supervisor.</p>
      </section>
    );
  }
  return <AnalyticsReport userId={user.id} />;
}

function initialFilters(): AnalyticsFilters {
  const today = todayLocalDate();
  return { ...yearMonthOf(today), rangeStart: today, rangeEnd: today, branch: 'ALL', terminal: 'ALL' };
}

function AnalyticsReport({ userId }: { userId: number }) {
  const [filters, setFilters] = useState<AnalyticsFilters>(initialFilters);
  const query = useMemo(() => analyticsQuery(filters), [filters]);
  const loaded = useLoader<SalesAnalyticsReportDto | null>(() => getSalesAnalytics(query), null, [query, userId]);
  const report = loaded.data;
  const reportPdf = useAction();
  const ticketPdf = useAction();

  const change = (patch: Partial<AnalyticsFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const setRange = (r: DateRange) => change({ rangeStart: r.from, rangeEnd: r.to });
  const range: DateRange = { from: filters.rangeStart, to: filters.rangeEnd };
  const wholeMonth = () => setRange(monthRange(filters.year, filters.month));
  const today = () => {
    const t = todayLocalDate();
    change({ ...yearMonthOf(t), rangeStart: t, rangeEnd: t });
  };
  const lastWeek = () => {
    const t = todayLocalDate();
    change({ ...yearMonthOf(t), rangeStart: addDays(t, -6), rangeEnd: t });
  };

  const exportReport = () =>
    void reportPdf.run(async () => savePdfResult(await exportSalesAnalyticsPdfData(query)), (notice) => notice);
  const exportTicket = (sale: SaleAnalyticsRowDto) =>
    void ticketPdf.run(async () => savePdfResult(await exportSaleTicketPdfData(sale.id)), (notice) => notice);

  const month = monthName(filters.month);
  return (
    <div className="analytics-screen">
      <header className="analytics-head">
        <div className="analytics-head-text">
          <h1>Calendario y Registro de Ventas</h1>
          <p className="muted">
            Ventas diarias de todas las cajas y sucursales, totales pagados en dólares y bolívares por mes, año o rango de
            fechas.
          </p>
        </div>
        <div className="analytics-filters">
          <select aria-label="Sucursal" value={filters.branch} onChange={(e) => change({ branch: e.target.value })}>
            <option value="ALL">Todas las sucursales</option>
            {(report?.available_branches ?? []).map((b) => (
              <option key={b} value={b}>{`Sucursal ${b}`}</option>
            ))}
          </select>
          <select aria-label="Caja" value={filters.terminal} onChange={(e) => change({ terminal: e.target.value })}>
            <option value="ALL">Todas las cajas</option>
            {(report?.available_terminals ?? []).map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
          </select>
          <button type="button" className="btn btn-dark" disabled={reportPdf.busy} onClick={exportReport}>
            {reportPdf.busy ? 'Generando PDF...' : 'Descargar Reporte PDF'}
          </button>
        </div>
      </header>

      {/* a new question clears the last failure until its own answer comes */}
      {loaded.error && !loaded.busy && (
        <div className="error-box" role="alert">
          {loaded.error}
        </div>
      )}

      <div className="analytics-periods">
        <PeriodCard
          labels={{
            title: `Total del Mes · ${month} ${filters.year}`,
            usdBox: 'Pagos en Dólares ($)',
            bsBox: 'Pagos en Bolívares ($ equiv.)',
            cashea: 'Financiado Cashea en el mes:',
          }}
          summary={report?.month_summary ?? null}
          actions={
            <button type="button" className="btn btn-light btn-small" onClick={wholeMonth}>
              Ver ventas del mes
            </button>
          }
        />
        <PeriodCard
          labels={{
            title: `Total Acumulado del Año · ${filters.year}`,
            usdBox: 'Pagos Anuales en Dólares ($)',
            bsBox: 'Pagos Anuales en Bolívares ($ equiv.)',
            cashea: 'Financiado Cashea en el año:',
          }}
          summary={report?.year_summary ?? null}
          actions={
            <>
              <button
                type="button"
                className="btn btn-light btn-small"
                aria-label="Año anterior"
                onClick={() => change({ year: filters.year - 1 })}
              >
                {'<'}
              </button>
              <button
                type="button"
                className="btn btn-light btn-small"
                aria-label="Año siguiente"
                onClick={() => change({ year: filters.year + 1 })}
              >
                {'>'}
              </button>
              <button type="button" className="btn btn-light btn-small" onClick={() => setRange(yearRange(filters.year))}>
                Ver año
              </button>
            </>
          }
        />
      </div>

      <SalesCalendar
        shown={filters}
        days={report?.calendar_days ?? []}
        range={range}
        onPrevious={() => change(shiftMonth(filters, -1))}
        onToday={today}
        onNext={() => change(shiftMonth(filters, 1))}
        onDay={(date) => setRange({ from: date, to: date })}
      />

      <RangeSales
        report={report}
        loading={loaded.busy}
        range={range}
        exporting={ticketPdf.busy}
        onRange={setRange}
        onLastWeek={lastWeek}
        onWholeMonth={wholeMonth}
        onTicketPdf={exportTicket}
      />
    </div>
  );
}
