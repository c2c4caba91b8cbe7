// The three totals over the Cashea receivables: what Cashea still owes
// (financed and net of its fee) and what it has already paid, net.

import type { CasheaReceivableDto } from '../../lib/types';

export interface CasheaTotals {
  pendingFinancedUsd: number;
  pendingNetUsd: number;
  settledNetUsd: number;
}

export function casheaTotals(list: readonly CasheaReceivableDto[]): CasheaTotals {
  const totals: CasheaTotals = { pendingFinancedUsd: 0, pendingNetUsd: 0, settledNetUsd: 0 };
  for (const r of list) {
    if (r.status === 'pending') {
      totals.pendingFinancedUsd += r.financed_usd ?? 0;
      totals.pendingNetUsd += r.expected_net_usd ?? 0;
    } else if (r.status === 'settled') {
      totals.settledNetUsd += r.expected_net_usd ?? 0;
    }
  }
  return totals;
}
