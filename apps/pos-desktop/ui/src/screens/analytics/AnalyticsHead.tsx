// The sales view's heading: its title, the branch and register filters
// (offered from what the report found) and the PDF of the whole report.

import type { SalesAnalyticsState } from './useSalesAnalytics';

export function AnalyticsHead({ state }: { state: SalesAnalyticsState }) {
  const { filters, report, change } = state;
  return (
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
        <button type="button" className="btn btn-dark" disabled={state.exportingReport} onClick={state.exportReport}>
          {state.exportingReport ? 'Generando PDF...' : 'Descargar Reporte PDF'}
        </button>
      </div>
    </header>
  );
}
