import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type {
  SaleAnalyticsRowDto,
  SalesAnalyticsQuery,
  SalesAnalyticsReportDto,
  SalesCalendarDayDto,
  SalesPeriodSummaryDto,
} from '../../lib/types';
import { installFakeCore } from '../../test/fakeCore';
import { CASHIER, OWNER } from '../../test/fixtures';
import { monthRange } from './calendar';
import { SalesAnalyticsScreen } from './SalesAnalyticsScreen';

const summary = (s: Partial<SalesPeriodSummaryDto> = {}): SalesPeriodSummaryDto => ({
  sales_count: 0,
  gross_total_usd: 0,
  gross_total_bs: 0,
  paid_usd: 0,
  paid_bs: 0,
  paid_bs_usd_eq: 0,
  cash_usd: 0,
  binance_usd: 0,
  cashea_usd: 0,
  cash_bs: 0,
  pago_movil_bs: 0,
  punto_bs: 0,
  cash_bs_usd_eq: 0,
  pago_movil_usd_eq: 0,
  punto_usd_eq: 0,
  ...s,
});

const SALE: SaleAnalyticsRowDto = {
  id: 31,
  ticket_number: 'T-000031',
  local_date: '2026-01-15',
  local_time: '10:20',
  branch_code: 'SUC-01',
  terminal_name: 'Caja #1',
  cashier_name: 'Ana',
  customer_name: '',
  total_usd: 50,
  total_bs: 2000,
  paid_usd: 20,
  paid_bs: 1200,
  paid_bs_usd_eq: 30,
  payment_methods: 'efectivo_usd, pago_movil',
  status: 'completed',
};

// The core's answer: every day of the month asked, sales on the 15th only.
function reportFor(q: SalesAnalyticsQuery): SalesAnalyticsReportDto {
  const { from, to } = monthRange(q.year, q.month);
  const days: SalesCalendarDayDto[] = [];
  for (let d = 1; d <= Number(to.slice(8)); d++) {
    const date = `${from.slice(0, 8)}${String(d).padStart(2, '0')}`;
    const sold = d === 15;
    days.push({
      date,
      day: d,
      sales_count: sold ? 2 : 0,
      gross_total_usd: sold ? 50 : 0,
      paid_usd: sold ? 20 : 0,
      paid_bs: sold ? 1200 : 0,
      paid_bs_usd_eq: sold ? 30 : 0,
    });
  }
  const inRange = q.date_from <= SALE.local_date && SALE.local_date <= q.date_to;
  return {
    year: q.year,
    month: q.month,
    date_from: q.date_from,
    date_to: q.date_to,
    available_branches: ['SUC-01', 'SUC-02'],
    available_terminals: ['Caja #1'],
    calendar_days: days,
    month_summary: summary({ sales_count: 2, gross_total_usd: 50, paid_usd: 20, cash_usd: 20, paid_bs: 1200, paid_bs_usd_eq: 30, pago_movil_usd_eq: 30, cashea_usd: 12 }),
    year_summary: summary({ sales_count: 9, gross_total_usd: 400 }),
    range_summary: inRange ? summary({ sales_count: 1, paid_usd: 20, paid_bs_usd_eq: 30, paid_bs: 1200, gross_total_usd: 50 }) : summary(),
    range_sales: inRange ? [SALE] : [],
  };
}

const PDF = { filename: 'reporte.pdf', saved_path: '/home/tienda/Descargas/reporte.pdf', base64_pdf: 'JVBERg==', esc_pos_text: '' };

const queries = (core: ReturnType<typeof installFakeCore>) =>
  core.argsOf('get_sales_analytics').map((a) => a.query as SalesAnalyticsQuery);

function renderScreen(user = OWNER) {
  return render(
    <ToastProvider>
      <SalesAnalyticsScreen user={user} />
    </ToastProvider>,
  );
}

describe('SalesAnalyticsScreen', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 15, 10, 0, 0));
  });
  afterEach(() => vi.useRealTimers());

  it('shows a cashier only the restricted text and asks the core nothing', () => {
    const core = installFakeCore({ get_sales_analytics: (a) => reportFor(a.query as SalesAnalyticsQuery) });
    renderScreen(CASHIER);
    expect(screen.getByRole('heading', { name: 'Acceso Restringido' })).toBeInTheDocument();
    expect(
      screen.getByText('El calendario y resumen general de ventas solo está disponible para el Administrador o Supervisor.'),
    ).toBeInTheDocument();
    expect(core.calls).toEqual([]);
  });

  it('asks for this month and today, and draws the month, the year and a Monday-first calendar', async () => {
    const core = installFakeCore({ get_sales_analytics: (a) => reportFor(a.query as SalesAnalyticsQuery) });
    renderScreen();
    expect(await screen.findByText('2 ventas · Facturado equiv. $50,00')).toBeInTheDocument();
    expect(queries(core)[0]).toEqual({
      year: 2026,
      month: 1,
      date_from: '2026-01-15',
      date_to: '2026-01-15',
      branch_filter: null,
      terminal_filter: null,
    });
    const month = screen.getByRole('region', { name: 'Total del Mes · Enero 2026' });
    expect(month).toHaveTextContent('Efec: $20,00 · Binance: $0,00');
    expect(month).toHaveTextContent('Bs. 1.200,00');
    expect(month).toHaveTextContent('Efec: $0,00 · PM: $30,00 · Punto: $0,00');
    expect(month).toHaveTextContent('Financiado Cashea en el mes: $12,00');
    const year = screen.getByRole('region', { name: 'Total Acumulado del Año · 2026' });
    expect(year).toHaveTextContent('9 ventas · Facturado equiv. $400,00');
    expect(year).not.toHaveTextContent('Financiado Cashea');

    const calendar = screen.getByTestId('sales-calendar');
    expect(calendar.querySelectorAll('.analytics-blank')).toHaveLength(3); // January 2026 starts on a Thursday
    const fifteenth = within(calendar).getByRole('button', { name: '2026-01-15: 2 ventas' });
    expect(fifteenth).toHaveAttribute('aria-pressed', 'true');
    expect(fifteenth).toHaveTextContent('$: $20,00');
    expect(fifteenth).toHaveTextContent('Bs: $30,00');
    expect(within(calendar).getByRole('button', { name: '2026-01-02: 0 ventas' })).toHaveTextContent('—');
    expect(screen.getByRole('table', { name: 'Ventas del rango' })).toHaveTextContent('T-000031');
  });

  it('moves across years with the month buttons and sets ranges from days, months and years', async () => {
    const user = userEvent.setup();
    const core = installFakeCore({ get_sales_analytics: (a) => reportFor(a.query as SalesAnalyticsQuery) });
    renderScreen();
    await screen.findByText('2 ventas · Facturado equiv. $50,00');

    await user.click(screen.getByRole('button', { name: 'Anterior' }));
    await screen.findByRole('heading', { name: 'Calendario de Ventas — Diciembre 2025' });
    expect(queries(core).at(-1)).toMatchObject({ year: 2025, month: 12, date_from: '2026-01-15', date_to: '2026-01-15' });
    await waitFor(() => expect(screen.getByTestId('sales-calendar').querySelectorAll('.analytics-blank')).toHaveLength(0));

    await user.click(screen.getByRole('button', { name: '2025-12-03: 0 ventas' }));
    expect(
      await screen.findByText('No hay ventas registradas entre 2025-12-03 y 2025-12-03 con los filtros actuales.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '2025-12-03: 0 ventas' })).toHaveAttribute('aria-pressed', 'true');

    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    await screen.findByRole('heading', { name: 'Calendario de Ventas — Febrero 2026' });
    await user.click(screen.getByRole('button', { name: 'Año siguiente' }));
    await user.click(screen.getByRole('button', { name: 'Año siguiente' }));
    await user.click(screen.getByRole('button', { name: 'Ver ventas del mes' }));
    await waitFor(() => expect(queries(core).at(-1)).toMatchObject({ year: 2028, month: 2, date_from: '2028-02-01', date_to: '2028-02-29' }));
    await user.click(screen.getByRole('button', { name: 'Ver año' }));
    await waitFor(() => expect(queries(core).at(-1)).toMatchObject({ date_from: '2028-01-01', date_to: '2028-12-31' }));
    await user.click(screen.getByRole('button', { name: 'Últimos 7 días' }));
    await waitFor(() => expect(queries(core).at(-1)).toMatchObject({ year: 2026, month: 1, date_from: '2026-01-09', date_to: '2026-01-15' }));
    await user.click(screen.getByRole('button', { name: 'Hoy' }));
    await waitFor(() => expect(queries(core).at(-1)).toMatchObject({ date_from: '2026-01-15', date_to: '2026-01-15' }));

    await user.selectOptions(screen.getByLabelText('Sucursal'), 'Sucursal SUC-02');
    await waitFor(() => expect(queries(core).at(-1)).toMatchObject({ branch_filter: 'SUC-02', terminal_filter: null }));
  });

  it('keeps the last figures under the core\'s text when a query fails', async () => {
    const user = userEvent.setup();
    let fail = false;
    installFakeCore({
      get_sales_analytics: (a) => {
        if (fail) throw 'Base de datos ocupada.';
        return reportFor(a.query as SalesAnalyticsQuery);
      },
    });
    renderScreen();
    await screen.findByText('2 ventas · Facturado equiv. $50,00');
    fail = true;
    await user.click(screen.getByRole('button', { name: 'Año anterior' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Base de datos ocupada.');
    expect(screen.getByText('2 ventas · Facturado equiv. $50,00')).toBeInTheDocument();
  });

  it('exports the report and a ticket as PDFs with their notices, and a failure as an error', async () => {
    const user = userEvent.setup();
    let ticketFails = false;
    const core = installFakeCore({
      get_sales_analytics: (a) => reportFor(a.query as SalesAnalyticsQuery),
      export_sales_analytics_pdf_data: () => PDF,
      export_sale_ticket_pdf_data: () => {
        if (ticketFails) throw 'Venta no encontrada.';
        return { ...PDF, filename: 'ticket.pdf', saved_path: '/home/tienda/Descargas/ticket.pdf' };
      },
    });
    renderScreen();
    await screen.findByText('T-000031');
    await user.click(screen.getByRole('button', { name: 'Descargar Reporte PDF' }));
    await waitFor(() =>
      expect(screen.getByRole('status')).toHaveTextContent('PDF guardado en Descargas y abierto: /home/tienda/Descargas/reporte.pdf'),
    );
    expect(core.argsOf('export_sales_analytics_pdf_data')[0].query).toEqual(queries(core).at(-1));

    await user.click(screen.getByRole('button', { name: 'PDF T-000031' }));
    await waitFor(() => expect(screen.getAllByRole('status').at(-1)).toHaveTextContent('ticket.pdf'));
    expect(core.argsOf('export_sale_ticket_pdf_data')).toEqual([{ saleId: 31 }]);
    ticketFails = true;
    await user.click(screen.getByRole('button', { name: 'PDF T-000031' }));
    await waitFor(() => expect(screen.getAllByRole('status').at(-1)).toHaveTextContent('Venta no encontrada.'));
  });
});
