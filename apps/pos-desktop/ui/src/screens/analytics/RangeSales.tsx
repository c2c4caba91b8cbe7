// The sales of a free date range: the two date fields and their presets, the
// range's four figures, and its sales with a PDF of each ticket (cards on
// phones, a table from 768 px).

import { DataTable, type DataColumn } from '../../components/DataTable';
import { useMediaQuery } from '../../components/useMediaQuery';
import { VirtualList } from '../../components/VirtualList';
import { formatBs, formatUsd } from '../../lib/format';
import type { SaleAnalyticsRowDto, SalesAnalyticsReportDto } from '../../lib/types';
import type { DateRange } from './calendar';

interface RangeSalesProps {
  report: SalesAnalyticsReportDto | null;
  loading: boolean;
  range: DateRange;
  exporting: boolean;
  onRange: (range: DateRange) => void;
  onLastWeek: () => void;
  onWholeMonth: () => void;
  onTicketPdf: (sale: SaleAnalyticsRowDto) => void;
}

const paidUsdText = (usd: number): string => `$: ${formatUsd(usd > 0 ? usd : 0)}`;

function PdfButton({ sale, disabled, onPdf }: { sale: SaleAnalyticsRowDto; disabled: boolean; onPdf: (s: SaleAnalyticsRowDto) => void }) {
  return (
    <button
      type="button"
      className="btn btn-light btn-small"
      aria-label={`PDF ${sale.ticket_number}`}
      disabled={disabled}
      onClick={() => onPdf(sale)}
    >
      PDF
    </button>
  );
}

function SaleCard({ sale, disabled, onPdf }: { sale: SaleAnalyticsRowDto; disabled: boolean; onPdf: (s: SaleAnalyticsRowDto) => void }) {
  return (
    <article className="analytics-sale-card" aria-label={sale.ticket_number}>
      <div className="analytics-sale-card-head">
        <span className="bold mono">{sale.ticket_number}</span>
        <PdfButton sale={sale} disabled={disabled} onPdf={onPdf} />
      </div>
      <span className="muted small">
        {sale.local_date} · {sale.local_time}
      </span>
      <span className="muted small">
        {sale.branch_code} · {sale.terminal_name}
      </span>
      <span className="small">{sale.payment_methods}</span>
      <span className="mono small">{paidUsdText(sale.paid_usd)}</span>
      <span className="mono small">
        Bs($): {formatUsd(sale.paid_bs_usd_eq)} ({formatBs(sale.paid_bs)})
      </span>
    </article>
  );
}

export function RangeSales({ report, loading, range, exporting, onRange, onLastWeek, onWholeMonth, onTicketPdf }: RangeSalesProps) {
  const wide = useMediaQuery('(min-width: 768px)');
  const summary = report?.range_summary;
  const sales = report?.range_sales ?? [];
  const figures = [
    { label: 'Operaciones', value: String(summary?.sales_count ?? 0), sub: '' },
    { label: 'Pagado en Dólares ($)', value: formatUsd(summary?.paid_usd), sub: '' },
    { label: 'Pagado en Bolívares ($ eq.)', value: formatUsd(summary?.paid_bs_usd_eq), sub: formatBs(summary?.paid_bs) },
    { label: 'Facturado Equiv. ($)', value: formatUsd(summary?.gross_total_usd), sub: '' },
  ];
  const columns: DataColumn<SaleAnalyticsRowDto>[] = [
    {
      key: 'when',
      header: 'Fecha / Hora',
      cell: (s) => (
        <span className="analytics-when">
          <span>{s.local_date}</span> <span className="muted">{s.local_time}</span>
        </span>
      ),
    },
    { key: 'ticket', header: 'Ticket', cell: (s) => <span className="mono bold">{s.ticket_number}</span> },
    { key: 'place', header: 'Sucursal / Caja', cell: (s) => `${s.branch_code} · ${s.terminal_name}` },
    { key: 'methods', header: 'Métodos', cell: (s) => s.payment_methods },
    { key: 'usd', header: 'Cobrado $', cell: (s) => formatUsd(s.paid_usd), align: 'right' },
    {
      key: 'bs',
      header: 'Cobrado Bs. ($ eq.)',
      cell: (s) => (
        <span className="analytics-two-lines">
          <span>{formatUsd(s.paid_bs_usd_eq)}</span>
          <span className="muted small">{formatBs(s.paid_bs)}</span>
        </span>
      ),
      align: 'right',
    },
    { key: 'total', header: 'Equiv. $', cell: (s) => formatUsd(s.total_usd), align: 'right' },
    { key: 'pdf', header: 'Recibo', cell: (s) => <PdfButton sale={s} disabled={exporting} onPdf={onTicketPdf} />, align: 'center' },
  ];

  let list;
  if (!loading && sales.length === 0) {
    list = (
      <p className="muted analytics-empty">
        No hay ventas registradas entre {range.from} y {range.to} con los filtros actuales.
      </p>
    );
  } else if (wide) {
    list = <DataTable label="Ventas del rango" columns={columns} rows={sales} rowKey={(s) => s.id} />;
  } else {
    list = (
      <VirtualList
        label="Ventas del rango"
        className="analytics-sale-cards"
        items={sales}
        itemKey={(s) => s.id}
        estimateHeight={150}
        gap={8}
        renderItem={(s) => <SaleCard sale={s} disabled={exporting} onPdf={onTicketPdf} />}
      />
    );
  }

  return (
    <section className="card analytics-range" aria-labelledby="analytics-range-title">
      <div className="analytics-section-head">
        <div className="analytics-section-title">
          <h2 id="analytics-range-title">Ventas por Rango de Fechas</h2>
          <p className="muted small">Selecciona desde qué fecha hasta qué fecha deseas consultar en detalle.</p>
        </div>
        <div className="analytics-range-fields">
          <label className="field">
            <span>Desde</span>
            <input type="date" value={range.from} onChange={(e) => onRange({ ...range, from: e.target.value })} />
          </label>
          <label className="field">
            <span>Hasta</span>
            <input type="date" value={range.to} onChange={(e) => onRange({ ...range, to: e.target.value })} />
          </label>
          <div className="analytics-nav">
            <button type="button" className="btn btn-light btn-small" onClick={onLastWeek}>
              Últimos 7 días
            </button>
            <button type="button" className="btn btn-light btn-small" onClick={onWholeMonth}>
              Todo el mes
            </button>
          </div>
        </div>
      </div>
      <div className="analytics-figures">
        {figures.map((f) => (
          <div key={f.label} className="analytics-figure">
            <span className="analytics-box-label">{f.label}</span>
            <span className="analytics-figure-value mono">{f.value}</span>
            {f.sub && <span className="muted small mono">{f.sub}</span>}
          </div>
        ))}
      </div>
      {loading && <p className="muted small analytics-updating">Actualizando ventas...</p>}
      {list}
    </section>
  );
}
