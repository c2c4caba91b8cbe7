// How the closing audit shows a cash difference: declared minus expected,
// with its sign, and whether the drawer is short enough to be drawn in red
// (five cents in dollars, one bolivar in bolivars, so rounding never alarms);
// and the part of a channel's expected amount that layaway payments brought.

import { formatMoney } from '../../lib/format';

export const SHORT_LIMIT_USD = -0.05;
export const SHORT_LIMIT_BS = -1;

export interface CashDifference {
  text: string;
  short: boolean;
}

export function cashDifference(declared: number, expected: number, shortLimit: number): CashDifference {
  const d = (declared ?? 0) - (expected ?? 0);
  return { text: d >= 0 ? `+${formatMoney(d)}` : formatMoney(d), short: d < shortLimit };
}

/** "SUC-01 · Caja #1", or only the terminal when the branch code is empty. */
export const registerPlace = (branchCode: string, terminalName: string): string =>
  branchCode ? `${branchCode} · ${terminalName}` : terminalName;

/**
 * "Abonos de apartados: $20,00" under a channel's figure, or null when the
 * shift took no layaway money by that channel (under half a cent is none).
 */
export const LAYAWAY_PART_LABEL = 'Abonos de apartados:';

export function layawayPart(amount: number, format: (n: number) => string): string | null {
  const n = amount ?? 0;
  return Math.round(n * 100) !== 0 ? `${LAYAWAY_PART_LABEL} ${format(n)}` : null;
}
