// State and commands of the cloud section: the status read when it opens,
// the set-up fields, the join mode, the last provisioning's code and token
// and the head-office link. Every command runs through one action runner,
// so the section's buttons share one busy flag and a double click sends once.

import { useEffect, useState } from 'react';
import { useAction } from '../../../components/useAction';
import { DEFAULT_SYNC_URL } from '../../../lib/cloudDefaults';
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
import type { CloudSyncStatusDto, ProvisionResultDto } from '../../../lib/types';

export const SYNC_DISABLED_NOTICE = 'Sincronización con la Nube desactivada';

export function useCloudSection(onCloudUpdated: (status: CloudSyncStatusDto) => void) {
  const { busy, run } = useAction();
  const [status, setStatus] = useState<CloudSyncStatusDto | null>(null);
  const [serverUrl, setServerUrl] = useState(DEFAULT_SYNC_URL);
  const [terminalName, setTerminalName] = useState('Caja #1');
  const [joinMode, setJoinMode] = useState(false);
  const [provisionKey, setProvisionKey] = useState('');
  const [joinCode, setJoinCode] = useState('');
  const [joinToken, setJoinToken] = useState('');
  const [provision, setProvision] = useState<ProvisionResultDto | null>(null);
  const [confirmingDisable, setConfirmingDisable] = useState(false);
  const [hubUrl, setHubUrl] = useState(DEFAULT_SYNC_URL);
  const [hubCode, setHubCode] = useState('');
  const [hubToken, setHubToken] = useState('');

  useEffect(() => {
    let alive = true;
    getCloudStatus()
      .then((s) => {
        if (!alive || !s) return;
        setStatus(s);
        if (s.cloud_url) setServerUrl(s.cloud_url);
        if (s.terminal_name) setTerminalName(s.terminal_name);
        if (s.branch_hub_url) setHubUrl(s.branch_hub_url);
        else if (s.cloud_url.startsWith('https://')) setHubUrl(s.cloud_url);
        if (s.branch_hub_code) setHubCode(s.branch_hub_code);
      })
      .catch(() => undefined); // a status that cannot be read leaves the defaults
    return () => {
      alive = false;
    };
  }, []);

  // Runs a command that answers with a status: stored here and handed to the shell.
  const withStatus = (call: () => Promise<CloudSyncStatusDto>, notice: (s: CloudSyncStatusDto) => string) =>
    run(async () => {
      const s = await call();
      setStatus(s);
      onCloudUpdated(s);
      return s;
    }, notice);

  const testConnection = () => run(() => testCloudConnection(serverUrl), (text) => text);

  const provisionStore = () =>
    run(async () => {
      const result = await provisionCloudStore(serverUrl, terminalName, provisionKey);
      setProvision(result);
      setStatus(result.status);
      onCloudUpdated(result.status);
      return result;
    }, 'Nube activada. Guarda el Código y Token.');

  // The first click only opens the join fields; the second sends them.
  const joinClicked = () => {
    if (!joinMode) {
      setJoinMode(true);
      return;
    }
    void withStatus(async () => {
      const s = await joinCloudStore({
        cloud_url: serverUrl,
        store_code: joinCode,
        sync_token: joinToken,
        terminal_name: terminalName,
      });
      setJoinMode(false);
      return s;
    }, () => 'Equipo unido a la Nube correctamente');
  };

  const syncNow = () => withStatus(syncCloudNow, (s) => `Sincronizado al día (#${s.last_pulled_seq})`);

  // Asked first; once done, the last provisioning's code and token go too,
  // since they belong to the link just switched off.
  const disableSync = async () => {
    await withStatus(async () => {
      const s = await disableCloudSync();
      setProvision(null);
      return s;
    }, () => SYNC_DISABLED_NOTICE);
    setConfirmingDisable(false);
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
    status,
    provision,
    setup: { serverUrl, setServerUrl, terminalName, setTerminalName, provisionKey, setProvisionKey },
    join: {
      joinMode,
      joinCode,
      setJoinCode: (v: string) => setJoinCode(v.toUpperCase()),
      joinToken,
      setJoinToken,
      cancelJoin: () => setJoinMode(false),
    },
    hub: {
      hubUrl,
      setHubUrl,
      hubCode,
      setHubCode: (v: string) => setHubCode(v.toUpperCase()),
      hubToken,
      setHubToken,
    },
    confirmingDisable,
    askDisable: () => setConfirmingDisable(true),
    cancelDisable: () => setConfirmingDisable(false),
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
