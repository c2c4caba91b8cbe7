// The cloud section's badges: the store's link state and, for a branch, its head office.

import type { CloudSyncStatusDto } from '../../../lib/types';

export function CloudBadges({ status }: { status: CloudSyncStatusDto }) {
  return (
    <div className="badge-row">
      {status.enabled ? (
        <span className="badge badge-sky">{`ACTIVO · ${status.store_code}`}</span>
      ) : (
        <span className="badge badge-grey">Solo Local (Sin enlace)</span>
      )}
      {status.branch_hub_enabled && <span className="badge badge-emerald">{`SUCURSAL -> ${status.branch_hub_code}`}</span>}
    </div>
  );
}
