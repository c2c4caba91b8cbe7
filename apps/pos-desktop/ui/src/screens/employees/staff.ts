// The employees screen's small rules: the roles that can be created here,
// the commission field's reading and stepping, the report's presets and the
// footer of the commission table. Pure.

import { firstOfMonthLocalDate, parseAmount, readAmount, todayLocalDate } from '../../lib/format';
import type { CommissionSummaryDto } from '../../lib/types';

export type NewStaffRole = 'seller' | 'cashier' | 'supervisor';

/** An owner is never created here. */
export const STAFF_ROLES: readonly { value: NewStaffRole; label: string }[] = [
  { value: 'seller', label: 'Vendedora de Piso (Comisiones)' },
  { value: 'cashier', label: 'Cajero/a (Solo cobros y cierre de caja)' },
  { value: 'supervisor', label: 'Supervisor / Encargado' },
];

/** Sellers never log in, so they have no PIN. */
export const needsPin = (role: NewStaffRole): boolean => role !== 'seller';

/** The commission as typed ("3", "2,5", "2.5"); unreadable is 0. */
export const readCommission = (text: string): number => parseAmount(text);

export const COMMISSION_RANGE_TEXT = 'La comisión debe estar entre 0 y 100 %.';

/** Why the typed commission cannot be saved (the reader's hint or the 0..100 range), or null. */
export function commissionHint(text: string): string | null {
  const reading = readAmount(text);
  if (reading.hint !== null) return reading.hint;
  const pct = reading.value ?? 0;
  return pct < 0 || pct > 100 ? COMMISSION_RANGE_TEXT : null;
}

/** A PIN is typed on the login keypad: digits only, at least four. */
export const PIN_PATTERN = '[0-9]{4,}';
export const PIN_RULE_TEXT = 'El PIN debe tener solo números, mínimo 4 dígitos.';
export const pinIsValid = (pin: string): boolean => new RegExp(`^${PIN_PATTERN}$`).test(pin.trim());

const COMMISSION_STEP = 0.5;

/** The field's arrows move the commission by half a point, never below 0. */
export function stepCommission(text: string, direction: 1 | -1): string {
  const next = Math.max(0, Math.round((readCommission(text) + direction * COMMISSION_STEP) * 100) / 100);
  return String(next).replace('.', ',');
}

/** "2,5%": a percentage with the decimal comma the screens use. */
export const percentText = (pct: number): string => `${String(Number.isFinite(pct) ? pct : 0).replace('.', ',')}%`;

export type ReportPreset = 'today' | 'month';

export const REPORT_PRESETS: readonly { id: ReportPreset; label: string }[] = [
  { id: 'today', label: 'Hoy' },
  { id: 'month', label: 'Este mes' },
];

export interface ReportRange {
  from: string;
  to: string;
}

export function presetRange(preset: ReportPreset): ReportRange {
  const today = todayLocalDate();
  return { from: preset === 'today' ? today : firstOfMonthLocalDate(), to: today };
}

export interface CommissionTotals {
  salesCount: number;
  totalSoldUsd: number;
  commissionUsd: number;
}

/** The period's footer: sums of sales, amounts sold and commissions (cents rounded). */
export function commissionTotals(rows: readonly CommissionSummaryDto[]): CommissionTotals {
  const cents = (n: number) => Math.round(n * 100);
  const sum = rows.reduce(
    (t, r) => ({
      salesCount: t.salesCount + r.sales_count,
      totalSoldUsd: t.totalSoldUsd + cents(r.total_sold_usd),
      commissionUsd: t.commissionUsd + cents(r.commission_earned_usd),
    }),
    { salesCount: 0, totalSoldUsd: 0, commissionUsd: 0 },
  );
  return { salesCount: sum.salesCount, totalSoldUsd: sum.totalSoldUsd / 100, commissionUsd: sum.commissionUsd / 100 };
}
