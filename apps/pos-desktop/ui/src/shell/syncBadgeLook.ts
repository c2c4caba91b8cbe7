// What the header's sync badge shows for a cloud status: pure, so the rules
// (label precedence, amber or grey, tooltip) are tested as a table.

import type { CloudSyncStatusDto } from '../lib/types';

export interface SyncBadgeLook {
  /** Label from 640 pixels of width. */
  label: string;
  /** Label below 640 pixels: only a pending count above 0. */
  shortLabel: string;
  tooltip: string;
  amber: boolean;
}

/** Shown only while cloud sync or the branch link is on. */
export const syncIsOn = (status: CloudSyncStatusDto | null | undefined): status is CloudSyncStatusDto =>
  !!status && (status.enabled || status.branch_hub_enabled);

export function syncBadgeLook(status: CloudSyncStatusDto, syncing: boolean): SyncBadgeLook {
  const pending = status.pending_outbox_count ?? 0;
  const error = status.last_error ?? '';
  const tooltip = error
    ? `Modo Offline (${pending} pendientes): ${error}`
    : `Sincronización Nube (${status.store_code || status.branch_hub_code})`;
  let label: string;
  if (syncing) label = 'Sincronizando...';
  else if (pending > 0) label = `Sync (${pending})`;
  else if (error) label = 'Offline';
  else label = 'Wi-Fi';
  return { label, shortLabel: pending > 0 ? String(pending) : '', tooltip, amber: pending > 0 || error !== '' };
}
