import { describe, expect, it } from 'vitest';
import type { CasheaReceivableDto } from '../../lib/types';
import { casheaTotals } from './casheaTotals';

const receivable = (r: Partial<CasheaReceivableDto>): CasheaReceivableDto => ({
  id: 1,
  sale_id: 1,
  ticket_number: 'CBX-1',
  order_ref: '',
  financed_usd: 0,
  mdr_percent: 8,
  expected_net_usd: 0,
  status: 'pending',
  settled_at: null,
  settlement_note: '',
  created_at: '2026-03-05T10:00:00Z',
  ...r,
});

describe('casheaTotals', () => {
  it.each([
    ['none', [], [0, 0, 0]],
    [
      'two pending and one settled',
      [
        receivable({ financed_usd: 70, expected_net_usd: 64.4 }),
        receivable({ financed_usd: 30, expected_net_usd: 27.6 }),
        receivable({ financed_usd: 50, expected_net_usd: 46, status: 'settled' }),
      ],
      [100, 92, 46],
    ],
    ['an unknown status counts nowhere', [receivable({ financed_usd: 9, expected_net_usd: 8, status: 'x' })], [0, 0, 0]],
  ])('%s', (_, list, [financed, net, settled]) => {
    const t = casheaTotals(list);
    expect(t.pendingFinancedUsd).toBeCloseTo(financed, 9);
    expect(t.pendingNetUsd).toBeCloseTo(net, 9);
    expect(t.settledNetUsd).toBeCloseTo(settled, 9);
  });
});
