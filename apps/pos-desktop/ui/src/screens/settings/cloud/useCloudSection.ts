// State and commands of the cloud section: the status read when it opens
// (a status that cannot be read leaves the defaults, silently), the set-up
// fields, the join mode, the last provisioning's code and token and the
// head-office link. Every command runs through one action runner, so the
// section's buttons share one busy flag and a double click sends once.

import { useReducer } from 'react';
import { useAction } from '../../../components/useAction';
import { useLoader } from '../../../components/useLoader';
import {
  connectBranchCloud,
  disableCloudSync,
  disconnectBranchCloud,
  getCloudStatus,
  joinCloudStore,
  provisionCloudStore,
  syncCloudNow,
  testCloudConnection,
} from '../../../lib/commands';
import type { CloudSyncStatusDto } from '../../../lib/types';
import { INITIAL_CLOUD, cloudReducer, type CloudFields } from './cloudState';

export const SYNC_DISABLED_NOTICE = 'Sincronización con la Nube desactivada';

export function useCloudSection(onCloudUpdated: (status: CloudSyncStatusDto) => void) {
  const { busy, run } = useAction();
  const [state, dispatch] = useReducer(cloudReducer, INITIAL_CLOUD);
  const read = useLoader(getCloudStatus, null);

  // The opening read fills the fields in the same render that shows it
  // (React re-renders at once, before anything is drawn).
  if (read.data && state.seededFrom !== read.data) dispatch({ type: 'statusRead', status: read.data });

  const set = (patch: Partial<CloudFields>) => dispatch({ type: 'fields', patch });
  const { serverUrl, terminalName, provisionKey, joinMode, joinCode, joinToken, hubUrl, hubCode, hubToken } = state;

  // Runs a command that answers with a status: kept here and handed to the shell.
  const withStatus = (
    call: () => Promise<CloudSyncStatusDto>,
    notice: (s: CloudSyncStatusDto) => string,
    type: 'status' | 'disabled' = 'status',
  ) =>
    run(async () => {
      const s = await call();
      dispatch({ type, status: s });
      onCloudUpdated(s);
      return s;
    }, notice);

  const testConnection = () => run(() => testCloudConnection(serverUrl), (text) => text);

  const provisionStore = () =>
    run(async () => {
      const result = await provisionCloudStore(serverUrl, terminalName, provisionKey);
      dispatch({ type: 'provisioned', result });
      onCloudUpdated(result.status);
      return result;
    }, 'Nube activada. Guarda el Código y Token.');

  // The first click only opens the join fields; the second sends them.
  const joinClicked = () => {
    if (!joinMode) {
      dispatch({ type: 'joinMode', open: true });
      return;
    }
    void withStatus(async () => {
      const s = await joinCloudStore({
        cloud_url: serverUrl,
        store_code: joinCode,
        sync_token: joinToken,
        terminal_name: terminalName,
      });
      dispatch({ type: 'joinMode', open: false });
      return s;
    }, () => 'Equipo unido a la Nube correctamente');
  };

  const syncNow = () => withStatus(syncCloudNow, (s) => `Sincronizado al día (#${s.last_pulled_seq})`);

  // Asked first; once done, the last provisioning's code and token go too.
  const disableSync = async () => {
    await withStatus(disableCloudSync, () => SYNC_DISABLED_NOTICE, 'disabled');
    dispatch({ type: 'confirmDisable', open: false });
  };

  const connectBranch = (cloudUrl: string) =>
    withStatus(
      () => connectBranchCloud({ cloud_url: cloudUrl, hub_store_code: hubCode, hub_sync_token: hubToken }),
      () => 'Sucursal conectada a PC Principal por Nube',
    );
  const sendToHub = () => withStatus(syncCloudNow, () => 'Reporte de sucursal sincronizado con Matriz');
  const disconnectBranch = () => withStatus(disconnectBranchCloud, () => 'Reporte automático a Matriz desactivado');

  return {
    busy,
    // A command's answer wins over the opening read, even one that came late.
    status: state.status ?? read.data,
    provision: state.provision,
    setup: {
      serverUrl,
      setServerUrl: (v: string) => set({ serverUrl: v }),
      terminalName,
      setTerminalName: (v: string) => set({ terminalName: v }),
      provisionKey,
      setProvisionKey: (v: string) => set({ provisionKey: v }),
    },
    join: {
      joinMode,
      joinCode,
      setJoinCode: (v: string) => set({ joinCode: v.toUpperCase() }),
      joinToken,
      setJoinToken: (v: string) => set({ joinToken: v }),
      cancelJoin: () => dispatch({ type: 'joinMode', open: false }),
    },
    hub: {
      hubUrl,
      setHubUrl: (v: string) => set({ hubUrl: v }),
      hubCode,
      setHubCode: (v: string) => set({ hubCode: v.toUpperCase() }),
      hubToken,
      setHubToken: (v: string) => set({ hubToken: v }),
    },
    confirmingDisable: state.confirmingDisable,
    askDisable: () => dispatch({ type: 'confirmDisable', open: true }),
    cancelDisable: () => dispatch({ type: 'confirmDisable', open: false }),
    testConnection,
    provisionStore,
    joinClicked,
    syncNow,
    disableSync,
    connectBranch,
    sendToHub,
    disconnectBranch,
  };
}

export type CloudSectionState = ReturnType<typeof useCloudSection>;
