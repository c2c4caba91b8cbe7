// The settings view: the day's BCV rate, the store data and charging rules
// with the printer, cloud sync and the head-office link, encrypted backups,
// and the user's own PIN. It edits a copy of the shell's settings and hands
// what the core returns back to the shell, so every screen sees it at once.
// Sections by role: rate and PIN for everyone; store, cloud and network for
// owners and supervisors; backups for the owner.

import { isPrivileged } from '../../lib/roles';
import type { ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../../lib/types';
import { BackupSection } from './BackupSection';
import { BcvRateSection } from './BcvRateSection';
import { ChangePinSection } from './ChangePinSection';
import { CloudSection } from './CloudSection';
import { NetworkSection } from './NetworkSection';
import { StoreDataSection } from './StoreDataSection';
import { useSettingsForm } from './useSettingsForm';

interface SettingsScreenProps {
  user: ActiveUser;
  settings: StoreSettingsDto;
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
  onUserUpdated: (user: ActiveUser) => void;
  onSessionEnded: () => void;
}

export function SettingsScreen({
  user,
  settings,
  onSettingsUpdated,
  onCloudUpdated,
  onUserUpdated,
  onSessionEnded,
}: SettingsScreenProps) {
  const { form, rateText, rateBusy, printers, patchForm, typeRate, saveRate, syncRateOnline, saveStore, viewTestPdf, testPrinter } =
    useSettingsForm(settings, onSettingsUpdated);

  const privileged = isPrivileged(user.role);
  const isOwner = user.role === 'owner';

  return (
    <div className="settings-screen">
      <h1 className="screen-title">Configuración</h1>
      <BcvRateSection
        rateText={rateText}
        busy={rateBusy}
        onRateTextChange={typeRate}
        onSave={saveRate}
        onSyncOnline={syncRateOnline}
      />
      {privileged && (
        <StoreDataSection
          form={form}
          igtfPercent={settings.igtf_percent}
          printers={printers}
          onChange={patchForm}
          onSave={saveStore}
          onViewTestPdf={viewTestPdf}
          onTestPrinter={testPrinter}
        />
      )}
      {privileged && <CloudSection user={user} onCloudUpdated={onCloudUpdated} />}
      {privileged && <NetworkSection />}
      <div className={isOwner ? 'settings-pair' : ''}>
        {isOwner && <BackupSection onSettingsUpdated={onSettingsUpdated} onSessionEnded={onSessionEnded} />}
        <ChangePinSection onUserUpdated={onUserUpdated} />
      </div>
    </div>
  );
}
