// The sales view ("Ventas"), for owners and supervisors: the takings of a
// month and of a year by way of payment, a Monday-first calendar of the
// month, and the sales of a free date range with their tickets, for all
// registers and branches or one of them; the same report as a PDF. Every
// figure comes from one command, asked again at each change of a filter; a
// slow answer overtaken by a newer question is dropped. A cashier sees only
// the restricted-access text and nothing is asked of the core.

import { isPrivileged } from '../../lib/roles';
import type { ActiveUser } from '../../lib/types';
import { AnalyticsHead } from './AnalyticsHead';
import { AnalyticsPeriods } from './AnalyticsPeriods';
import { RangeSales } from './RangeSales';
import { SalesCalendar } from './SalesCalendar';
import { useSalesAnalytics } from './useSalesAnalytics';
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

function AnalyticsReport({ userId }: { userId: number }) {
  const state = useSalesAnalytics(userId);
  return (
    <div className="analytics-screen">
      <AnalyticsHead state={state} />

      {/* a new question clears the last failure until its own answer comes */}
      {state.error && !state.loading && (
        <div className="error-box" role="alert">
          {state.error}
        </div>
      )}

      <AnalyticsPeriods state={state} />

      <SalesCalendar
        shown={state.filters}
        days={state.report?.calendar_days ?? []}
        range={state.range}
        onPrevious={() => state.shiftMonth(-1)}
        onToday={state.today}
        onNext={() => state.shiftMonth(1)}
        onDay={(date) => state.setRange({ from: date, to: date })}
      />

      <RangeSales
        report={state.report}
        loading={state.loading}
        range={state.range}
        exporting={state.exportingTicket}
        onRange={state.setRange}
        onLastWeek={state.lastWeek}
        onWholeMonth={state.wholeMonth}
        onTicketPdf={state.exportTicket}
      />
    </div>
  );
}
