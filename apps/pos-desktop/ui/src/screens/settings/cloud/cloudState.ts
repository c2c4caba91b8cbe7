// What the cloud section holds: the last status the core gave, the set-up,
// join and head-office fields, the last provisioning's code and token, and
// whether "Desactivar Sync" is being asked. One pure reducer changes it.

import { DEFAULT_SYNC_URL } from '../../../lib/cloudDefaults';
import type { CloudSyncStatusDto, ProvisionResultDto } from '../../../lib/types';

export interface CloudFields {
  serverUrl: string;
  terminalName: string;
  provisionKey: string;
  joinCode: string;
  joinToken: string;
  hubUrl: string;
  hubCode: string;
  hubToken: string;
}

export interface CloudState extends CloudFields {
  /** The last status a command answered with; null while only the opening read is known. */
  status: CloudSyncStatusDto | null;
  /** The join fields are open: the join button's next click sends them. */
  joinMode: boolean;
  provision: ProvisionResultDto | null;
  confirmingDisable: boolean;
  /** The opening read whose values are already in the fields. */
  seededFrom: CloudSyncStatusDto | null;
}

export const INITIAL_CLOUD: CloudState = {
  status: null,
  serverUrl: DEFAULT_SYNC_URL,
  terminalName: 'Caja #1',
  provisionKey: '',
  joinCode: '',
  joinToken: '',
  hubUrl: DEFAULT_SYNC_URL,
  hubCode: '',
  hubToken: '',
  joinMode: false,
  provision: null,
  confirmingDisable: false,
  seededFrom: null,
};

export type CloudAction =
  /** The status read when the section opens fills the fields it knows. */
  | { type: 'statusRead'; status: CloudSyncStatusDto }
  /** A command's answer. */
  | { type: 'status'; status: CloudSyncStatusDto }
  | { type: 'fields'; patch: Partial<CloudFields> }
  | { type: 'joinMode'; open: boolean }
  | { type: 'provisioned'; result: ProvisionResultDto }
  | { type: 'confirmDisable'; open: boolean }
  /** Sync was switched off: the last provisioning's code and token belong to the link just cut. */
  | { type: 'disabled'; status: CloudSyncStatusDto };

/** The fields a status read fills: the server and terminal, and the head office (an https server is one). */
function fieldsFromStatus(s: CloudSyncStatusDto): Partial<CloudFields> {
  const patch: Partial<CloudFields> = {};
  if (s.cloud_url) patch.serverUrl = s.cloud_url;
  if (s.terminal_name) patch.terminalName = s.terminal_name;
  if (s.branch_hub_url) patch.hubUrl = s.branch_hub_url;
  else if (s.cloud_url.startsWith('https://')) patch.hubUrl = s.cloud_url;
  if (s.branch_hub_code) patch.hubCode = s.branch_hub_code;
  return patch;
}

export function cloudReducer(state: CloudState, action: CloudAction): CloudState {
  switch (action.type) {
    case 'statusRead':
      return { ...state, ...fieldsFromStatus(action.status), seededFrom: action.status };
    case 'status':
      return { ...state, status: action.status };
    case 'fields':
      return { ...state, ...action.patch };
    case 'joinMode':
      return { ...state, joinMode: action.open };
    case 'provisioned':
      return { ...state, provision: action.result, status: action.result.status };
    case 'confirmDisable':
      return { ...state, confirmingDisable: action.open };
    case 'disabled':
      return { ...state, status: action.status, provision: null };
  }
}
