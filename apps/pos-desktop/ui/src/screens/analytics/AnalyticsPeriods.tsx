// The takings of the month and of the year shown, each with its way to
// choose that period as the date range; the year steps back and forth.

import { monthName } from './calendar';
import { PeriodCard } from './PeriodCard';
import type { SalesAnalyticsState } from './useSalesAnalytics';

export function AnalyticsPeriods({ state }: { state: SalesAnalyticsState }) {
  const { filters, report } = state;
  return (
    <div className="analytics-periods">
      <PeriodCard
        labels={{
          title: `Total del Mes · ${monthName(filters.month)} ${filters.year}`,
          usdBox: 'Pagos en Dólares ($)',
          bsBox: 'Pagos en Bolívares ($ equiv.)',
          cashea: 'Financiado Cashea en el mes:',
        }}
        summary={report?.month_summary ?? null}
        actions={
          <button type="button" className="btn btn-light btn-small" onClick={state.wholeMonth}>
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
              onClick={() => state.shiftYear(-1)}
            >
              {'<'}
            </button>
            <button
              type="button"
              className="btn btn-light btn-small"
              aria-label="Año siguiente"
              onClick={() => state.shiftYear(1)}
            >
              {'>'}
            </button>
            <button type="button" className="btn btn-light btn-small" onClick={state.wholeYear}>
              Ver año
            </button>
          </>
        }
      />
    </div>
  );
}
