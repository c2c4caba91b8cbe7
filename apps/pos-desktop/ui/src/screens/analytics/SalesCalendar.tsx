// The month as a Monday-first calendar: each day's number, its count of
// sales and what it took; the day or days of the selected range stand out,
// and a click on a day selects it.

import { todayLocalDate } from '../../lib/format';
import type { SalesCalendarDayDto } from '../../lib/types';
import {
  WEEKDAY_HEADERS,
  dayFigures,
  dayTone,
  leadingBlanks,
  monthName,
  yearMonthOf,
  type DateRange,
  type YearMonth,
} from './calendar';

interface SalesCalendarProps {
  shown: YearMonth;
  days: readonly SalesCalendarDayDto[];
  range: DateRange;
  onPrevious: () => void;
  onToday: () => void;
  onNext: () => void;
  onDay: (date: string) => void;
}

export function SalesCalendar({ shown, days, range, onPrevious, onToday, onNext, onDay }: SalesCalendarProps) {
  const today = todayLocalDate();
  // The days drawn are the last report's: while a new month loads, the blanks
  // follow the days on screen, not the month asked for.
  const drawn = days.length > 0 ? yearMonthOf(days[0].date) : shown;
  const blanks = leadingBlanks(drawn.year, drawn.month);
  return (
    <section className="card analytics-calendar" aria-labelledby="analytics-calendar-title">
      <div className="analytics-section-head">
        <div className="analytics-section-title">
          <h2 id="analytics-calendar-title">
            Calendario de Ventas — {monthName(shown.month)} {shown.year}
          </h2>
          <p className="muted small">
            Toca cualquier día para ver el detalle de ventas de todas las cajas y sucursales de esa fecha.
          </p>
        </div>
        <div className="analytics-nav" role="group" aria-label="Mes del calendario">
          <button type="button" className="btn btn-light btn-small" onClick={onPrevious}>
            Anterior
          </button>
          <button type="button" className="btn btn-dark btn-small" onClick={onToday}>
            Hoy
          </button>
          <button type="button" className="btn btn-light btn-small" onClick={onNext}>
            Siguiente
          </button>
        </div>
      </div>
      <div className="analytics-grid" data-testid="sales-calendar">
        {WEEKDAY_HEADERS.map((w) => (
          <div key={w} className="analytics-weekday">
            {w}
          </div>
        ))}
        {Array.from({ length: blanks }, (_, i) => (
          <div key={`blank-${i}`} className="analytics-blank" aria-hidden="true" />
        ))}
        {days.map((day) => {
          const tone = dayTone(day.date, range, day.sales_count);
          return (
            <button
              key={day.date}
              type="button"
              data-date={day.date}
              aria-pressed={tone === 'selected'}
              aria-label={`${day.date}: ${day.sales_count} ventas`}
              className={`analytics-day analytics-day-${tone}`}
              onClick={() => onDay(day.date)}
            >
              <span className="analytics-day-top">
                <span className={`analytics-day-number ${day.date === today ? 'analytics-today' : ''}`}>{day.day}</span>
                {day.sales_count > 0 && <span className="analytics-day-badge">{day.sales_count}</span>}
              </span>
              {dayFigures(day).map((line) => (
                <span key={line} className="analytics-day-figure mono">
                  {line}
                </span>
              ))}
            </button>
          );
        })}
      </div>
    </section>
  );
}
