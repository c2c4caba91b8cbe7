// The settings view: the day's BCV rate, the store data and charging rules
// with the printer, cloud sync and the head-office link, encrypted backups,
// and the user's own PIN. It edits a copy of the shell's settings and hands
// what the core returns back to the shell, so every screen sees it at once.
// Sections by role: rate and PIN for everyone; store, cloud and network for
// owners and supervisors; backups for the owner.

import { useEffect, useRef, useState } from 'react';
import {
  errorText,
  exportTestPdfData,
  fetchBcvRateOnline,
  getStoreSettings,
  listWindowsPrinters,
  printTestTicket,
  setBcvRateManual,
  updateStoreSettings,
} from '../../lib/commands';
import { savePdfResult } from '../../lib/files';
import { INVALID_RATE_MESSAGE, formatBs, parseRate } from '../../lib/format';
import { isPrivileged } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type { ActiveUser, CloudSyncStatusDto, PrinterInfoDto, StoreSettingsDto } from '../../lib/types';
import { BackupSection } from './BackupSection';
import { BcvRateSection } from './BcvRateSection';
import { ChangePinSection } from './ChangePinSection';
import { CloudSection } from './CloudSection';
import { NetworkSection } from './NetworkSection';
import { StoreDataSection } from './StoreDataSection';

interface SettingsScreenProps {
  user: ActiveUser;
  settings: StoreSettingsDto;
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
  onUserUpdated: (user: ActiveUser) => void;
  onSessionEnded: () => void;
}

const rateAsText = (rate: number): string => (rate ? String(rate) : '');

export function SettingsScreen({
  user,
  settings,
  onSettingsUpdated,
  onCloudUpdated,
  onUserUpdated,
  onSessionEnded,
}: SettingsScreenProps) {
  const toast = useToast();
  const [form, setForm] = useState<StoreSettingsDto>(() => ({ ...settings }));
  const [rateText, setRateText] = useState(() => rateAsText(settings.bcv_rate));
  const [rateBusy, setRateBusy] = useState(false);
  const [printers, setPrinters] = useState<PrinterInfoDto[]>([]);
  // Set by a rate-only save: the shell's next settings differ from what it
  // had only by that rate, so the form keeps its other unsaved edits.
  const rateOnlyUpdate = useRef<number | null>(null);

  // Follow the shell's settings (opening, saves, refreshes): unsaved edits
  // are replaced, except after a rate-only save.
  useEffect(() => {
    if (rateOnlyUpdate.current !== null && rateOnlyUpdate.current === settings.bcv_rate) {
      setForm((f) => ({ ...f, bcv_rate: settings.bcv_rate }));
    } else {
      setForm({ ...settings });
    }
    rateOnlyUpdate.current = null;
    setRateText(rateAsText(settings.bcv_rate));
    let alive = true;
    listWindowsPrinters()
      .then((list) => alive && setPrinters(list ?? []))
      .catch(() => alive && setPrinters([]));
    return () => {
      alive = false;
    };
  }, [settings]);

  const patchForm = (patch: Partial<StoreSettingsDto>) => setForm((f) => ({ ...f, ...patch }));

  const typeRate = (text: string) => {
    setRateText(text);
    const rate = parseRate(text);
    if (rate !== null) patchForm({ bcv_rate: rate });
  };

  // Stores only the rate: the shell gets its own settings with the new rate,
  // never the form's other edits, which were not saved anywhere.
  const saveRate = async () => {
    const rate = parseRate(rateText);
    if (rate === null) {
      toast.error(INVALID_RATE_MESSAGE);
      return;
    }
    setRateBusy(true);
    try {
      const stored = await setBcvRateManual(rate);
      patchForm({ bcv_rate: stored });
      setRateText(rateAsText(stored));
      rateOnlyUpdate.current = stored;
      onSettingsUpdated({ ...settings, bcv_rate: stored });
      toast.success(`Tasa BCV guardada: ${formatBs(stored)}`);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setRateBusy(false);
    }
  };

  const syncRateOnline = async () => {
    setRateBusy(true);
    try {
      const rate = await fetchBcvRateOnline();
      const fresh = await getStoreSettings();
      setForm({ ...fresh });
      onSettingsUpdated(fresh);
      setRateText(rateAsText(rate));
      toast.success(`Tasa BCV actualizada: ${formatBs(rate)}`);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setRateBusy(false);
    }
  };

  const saveStore = async () => {
    try {
      const saved = await updateStoreSettings(form);
      onSettingsUpdated(saved);
      toast.success('Configuración guardada');
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const viewTestPdf = async () => {
    try {
      toast.success(await savePdfResult(await exportTestPdfData()));
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const testPrinter = async () => {
    try {
      toast.success(await printTestTicket(form.printer_name));
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const privileged = isPrivileged(user.role);
  const isOwner = user.role === 'owner';

  return (
    <div className="settings-screen">
      <h1 className="screen-title">Configuración</h1>
      <BcvRateSection
        rateText={rateText}
        busy={rateBusy}
        onRateTextChange={typeRate}
        onSave={() => void saveRate()}
        onSyncOnline={() => void syncRateOnline()}
      />
      {privileged && (
        <StoreDataSection
          form={form}
          igtfPercent={settings.igtf_percent}
          printers={printers}
          onChange={patchForm}
          onSave={() => void saveStore()}
          onViewTestPdf={() => void viewTestPdf()}
          onTestPrinter={() => void testPrinter()}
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
