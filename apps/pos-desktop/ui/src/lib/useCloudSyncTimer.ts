// The periodic sync of a logged-in session: one tick every 30 s while cloud
// sync or the branch hub is on. The timer starts afresh whenever the user or
// either switch changes, so the first tick always comes a whole interval
// after the change, and it stops at logout or when both switches are off.
// Skipping a tick that falls while a round still runs is the caller's job
// (the tick itself knows whether one is running).

import { useEffect, useRef } from 'react';

export const CLOUD_SYNC_INTERVAL_MS = 30_000;

/** The two switches of a cloud status that keep the timer running. */
export interface CloudSyncSwitches {
  enabled: boolean;
  branch_hub_enabled: boolean;
}

export function useCloudSyncTimer(userId: number | null, cloud: CloudSyncSwitches | null, tick: () => void): void {
  // The latest tick is called without restarting the timer when only the
  // callback's identity changes.
  const latestTick = useRef(tick);
  useEffect(() => {
    latestTick.current = tick;
  }, [tick]);

  const enabled = cloud?.enabled ?? false;
  const hubEnabled = cloud?.branch_hub_enabled ?? false;
  useEffect(() => {
    if (userId === null || !(enabled || hubEnabled)) return undefined;
    const timer = setInterval(() => latestTick.current(), CLOUD_SYNC_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [userId, enabled, hubEnabled]);
}
