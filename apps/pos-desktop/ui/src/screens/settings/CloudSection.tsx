// "Nube Online y Multi-Caja": provisioning, testing and joining the sync
// server, the status of an enabled store, and the link of a branch machine
// to its head office. State and commands live in `useCloudSection`; this
// file only lays out its parts.

import type { ActiveUser, CloudSyncStatusDto } from '../../lib/types';
import { BranchLinkBlock } from './BranchLinkBlock';
import { CloudBadges } from './cloud/CloudBadges';
import { CloudEnabledPanel } from './cloud/CloudEnabledPanel';
import { CloudSetupBlock } from './cloud/CloudSetupBlock';
import { ProvisionBox } from './cloud/ProvisionBox';
import { useCloudSection } from './cloud/useCloudSection';

interface CloudSectionProps {
  user: ActiveUser;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
}

export function CloudSection({ user, onCloudUpdated }: CloudSectionProps) {
  const cloud = useCloudSection(onCloudUpdated);
  const { status, busy, hub } = cloud;
  const isOwner = user.role === 'owner';

  return (
    <section className="settings-section" aria-labelledby="settings-cloud-title">
      <div className="section-head">
        <h2 id="settings-cloud-title">Nube Online y Multi-Caja (Base Local Offline-First)</h2>
        {status && <CloudBadges status={status} />}
      </div>
      <p className="muted">
        La app siempre abre y guarda ventas localmente aunque no haya internet. Al volver la conexión, cajas y
        sucursales se sincronizan automáticamente sin crear cuentas.
      </p>
      {cloud.provision && <ProvisionBox provision={cloud.provision} />}
      {status?.enabled ? (
        <CloudEnabledPanel status={status} isOwner={isOwner} cloud={cloud} />
      ) : (
        <CloudSetupBlock isOwner={isOwner} cloud={cloud} />
      )}
      <BranchLinkBlock
        status={status}
        busy={busy}
        serverUrl={cloud.setup.serverUrl}
        hubUrl={hub.hubUrl}
        hubCode={hub.hubCode}
        hubToken={hub.hubToken}
        onHubUrlChange={hub.setHubUrl}
        onHubCodeChange={hub.setHubCode}
        onHubTokenChange={hub.setHubToken}
        onConnect={(cloudUrl) => void cloud.connectBranch(cloudUrl)}
        onSendNow={() => void cloud.sendToHub()}
        onDisconnect={() => void cloud.disconnectBranch()}
      />
    </section>
  );
}
