// The sales view's state: the filters (month and year shown, the free date
// range, branch and register), the report the core gives for them (asked
// again at each change; a slow answer overtaken by a newer question is
// dropped) and the two PDF exports, each one at a time.

import { useMemo, useState } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { exportSaleTicketPdfData, exportSalesAnalyticsPdfData, getSalesAnalytics } from '../../lib/commands';
import { savePdfResult } from '../../lib/files';
import { todayLocalDate } from '../../lib/format';
import type { SaleAnalyticsRowDto, SalesAnalyticsReportDto } from '../../lib/types';
import {
  addDays,
  analyticsQuery,
  monthRange,
  shiftMonth,
  yearMonthOf,
  yearRange,
  type AnalyticsFilters,
  type DateRange,
} from './calendar';

function initialFilters(): AnalyticsFilters {
  const today = todayLocalDate();
  return { ...yearMonthOf(today), rangeStart: today, rangeEnd: today, branch: 'ALL', terminal: 'ALL' };
}

const savedNotice = (notice: string) => notice;

export function useSalesAnalytics(userId: number) {
  const [filters, setFilters] = useState<AnalyticsFilters>(initialFilters);
  const query = useMemo(() => analyticsQuery(filters), [filters]);
  const loaded = useLoader<SalesAnalyticsReportDto | null>(() => getSalesAnalytics(query), null, [query, userId]);
  const reportPdf = useAction();
  const ticketPdf = useAction();

  const change = (patch: Partial<AnalyticsFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const setRange = (r: DateRange) => change({ rangeStart: r.from, rangeEnd: r.to });
  const jumpToToday = (from: (today: string) => string) => {
    const t = todayLocalDate();
    change({ ...yearMonthOf(t), rangeStart: from(t), rangeEnd: t });
  };

  return {
    filters,
    report: loaded.data,
    loading: loaded.busy,
    error: loaded.error,
    range: { from: filters.rangeStart, to: filters.rangeEnd } as DateRange,
    change,
    setRange,
    wholeMonth: () => setRange(monthRange(filters.year, filters.month)),
    wholeYear: () => setRange(yearRange(filters.year)),
    shiftYear: (by: number) => change({ year: filters.year + by }),
    shiftMonth: (by: number) => change(shiftMonth(filters, by)),
    today: () => jumpToToday((t) => t),
    lastWeek: () => jumpToToday((t) => addDays(t, -6)),
    exportingReport: reportPdf.busy,
    exportReport: () =>
      void reportPdf.run(async () => savePdfResult(await exportSalesAnalyticsPdfData(query)), savedNotice),
    exportingTicket: ticketPdf.busy,
    exportTicket: (sale: SaleAnalyticsRowDto) =>
      void ticketPdf.run(async () => savePdfResult(await exportSaleTicketPdfData(sale.id)), savedNotice),
  };
}

export type SalesAnalyticsState = ReturnType<typeof useSalesAnalytics>;
