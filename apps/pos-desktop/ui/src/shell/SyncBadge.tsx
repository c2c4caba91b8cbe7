// The header's sync badge; a click runs a sync round with a notice.

import { RefreshCw } from 'lucide-react';
import type { CloudSyncStatusDto } from '../lib/types';
import { syncBadgeLook } from './syncBadgeLook';

interface SyncBadgeProps {
  status: CloudSyncStatusDto;
  syncing: boolean;
  onClick: () => void;
}

export function SyncBadge({ status, syncing, onClick }: SyncBadgeProps) {
  const look = syncBadgeLook(status, syncing);
  return (
    <button
      type="button"
      className={`sync-badge ${look.amber ? 'sync-badge-amber' : 'sync-badge-grey'}`}
      title={look.tooltip}
      onClick={onClick}
    >
      <RefreshCw size={14} className={syncing ? 'spin' : ''} aria-hidden="true" />
      <span className="sync-badge-long">{look.label}</span>
      {look.shortLabel && <span className="sync-badge-short">{look.shortLabel}</span>}
    </button>
  );
}
