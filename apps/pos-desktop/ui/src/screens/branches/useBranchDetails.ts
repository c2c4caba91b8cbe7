// One branch's rows (assigned stock and recent sales) through a loader: a
// slow answer for a branch no longer wanted never lands, and a failure is
// the core's text as an error notice. The rows are read when the shown
// branch changes (the first list, a chosen branch that is gone) and whenever
// `show` asks, which also reads the same branch again.

import { useCallback, useEffect, useRef } from 'react';
import { useLoader } from '../../components/useLoader';
import type { BranchSummaryDto } from '../../lib/types';
import { EMPTY_DETAILS, readBranchDetails, type BranchDetails } from './branchLoads';

export function useBranchDetails(selected: BranchSummaryDto | null, onFailure: (text: string) => void) {
  // The branch whose rows the next load reads, and a count that tells loads apart.
  const target = useRef<BranchSummaryDto | null>(null);
  const loads = useRef(0);
  const details = useLoader(
    async () => (target.current ? readBranchDetails(target.current, ++loads.current) : EMPTY_DETAILS),
    EMPTY_DETAILS,
    [],
    onFailure,
  );
  const reload = details.reload;
  const show = useCallback(
    async (branch: BranchSummaryDto) => {
      target.current = branch;
      await reload().catch(() => undefined); // the loader told the failure
    },
    [reload],
  );

  useEffect(() => {
    if (selected && target.current?.id !== selected.id) void show(selected);
  }, [selected, show]);

  // Another branch's rows never show (nor are saved) under this one's code.
  const shown: BranchDetails = selected && details.data.branchId === selected.id ? details.data : EMPTY_DETAILS;
  return { shown, show, setData: details.setData };
}
