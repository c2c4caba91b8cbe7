// One sync round with the sync server, from the header's badge (with a
// notice of how it went) or from the 30-second timer (silent). Badge and
// timer share one runner, so a round never starts while another runs. After
// a failed round the stored status is read again, so the badge shows what
// went wrong.

import { useCallback } from 'react';
import { useAction } from '../components/useAction';
import { getCloudStatus, syncCloudNow } from '../lib/commands';
import type { CloudSyncStatusDto } from '../lib/types';

export interface SyncRound {
  syncing: boolean;
  /** Runs a round; `notice` says whether its outcome is shown. */
  sync: (notice: boolean) => void;
}

const roundNotice = (status: CloudSyncStatusDto): string =>
  status.last_error
    ? `Guardado offline (${status.pending_outbox_count} pendientes)`
    : `Sincronización al día (#${status.last_pulled_seq})`;

export function useSyncRound(refreshShell: () => Promise<void>, onStatus: (status: CloudSyncStatusDto) => void): SyncRound {
  const round = useAction('silent');
  const { run } = round;

  const sync = useCallback(
    (notice: boolean) => {
      const action = async () => {
        try {
          const status = await syncCloudNow();
          onStatus(status);
          await refreshShell();
          return status;
        } catch (e) {
          const stored = await getCloudStatus().catch(() => null);
          if (stored) onStatus(stored);
          throw e;
        }
      };
      void run(action, notice ? roundNotice : undefined, notice ? 'toast' : 'silent');
    },
    [run, refreshShell, onStatus],
  );

  return { syncing: round.busy, sync };
}
