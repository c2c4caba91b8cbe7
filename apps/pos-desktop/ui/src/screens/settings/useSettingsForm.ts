// The settings screen's editable copy of the store settings, its rate text,
// and the commands of the rate and store sections. The copy follows the
// shell's settings (opening, saves, periodic refreshes): unsaved edits are
// replaced then, except after a rate-only save, whose change the shell
// hands back and which must not wipe the form's other edits.

import { useEffect, useRef, useState } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import {
  exportTestPdfData,
  fetchBcvRateOnline,
  getStoreSettings,
  listWindowsPrinters,
  printTestTicket,
  setBcvRateManual,
  updateStoreSettings,
} from '../../lib/commands';
import { savePdfResult } from '../../lib/files';
import { INVALID_RATE_MESSAGE, amountText, formatBs, parseRate } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { PrinterInfoDto, StoreSettingsDto } from '../../lib/types';

// The rate box shows the stored rate as every amount field does ("36,50"),
// never with a dot the one reader would take for a thousands mark.
const rateAsText = amountText;

export function useSettingsForm(settings: StoreSettingsDto, onSettingsUpdated: (settings: StoreSettingsDto) => void) {
  const toast = useToast();
  const rateAction = useAction();
  // The store form, the PDF and the printer test: no flag on screen, but a
  // double click still sends once.
  const storeAction = useAction();
  const [form, setForm] = useState<StoreSettingsDto>(() => ({ ...settings }));
  const [rateText, setRateText] = useState(() => rateAsText(settings.bcv_rate));
  // Read again with every new copy of the settings; no list leaves the field free text.
  const printers = useLoader(
    async () => (await listWindowsPrinters().catch(() => null)) ?? [],
    [] as PrinterInfoDto[],
    [settings],
  );
  const rateOnlyUpdate = useRef<number | null>(null);

  useEffect(() => {
    if (rateOnlyUpdate.current !== null && rateOnlyUpdate.current === settings.bcv_rate) {
      setForm((f) => ({ ...f, bcv_rate: settings.bcv_rate }));
    } else {
      setForm({ ...settings });
    }
    rateOnlyUpdate.current = null;
    setRateText(rateAsText(settings.bcv_rate));
  }, [settings]);

  const patchForm = (patch: Partial<StoreSettingsDto>) => setForm((f) => ({ ...f, ...patch }));

  const typeRate = (text: string) => {
    setRateText(text);
    const rate = parseRate(text);
    if (rate !== null) patchForm({ bcv_rate: rate });
  };

  // Stores only the rate: the shell gets its own settings with the new rate,
  // never the form's other edits, which were not saved anywhere.
  const saveRate = () => {
    const rate = parseRate(rateText);
    if (rate === null) {
      toast.error(INVALID_RATE_MESSAGE);
      return;
    }
    void rateAction.run(async () => {
      const stored = await setBcvRateManual(rate);
      patchForm({ bcv_rate: stored });
      setRateText(rateAsText(stored));
      rateOnlyUpdate.current = stored;
      onSettingsUpdated({ ...settings, bcv_rate: stored });
      return stored;
    }, (stored) => `Tasa BCV guardada: ${formatBs(stored)}`);
  };

  const syncRateOnline = () =>
    void rateAction.run(async () => {
      const rate = await fetchBcvRateOnline();
      const fresh = await getStoreSettings();
      setForm({ ...fresh });
      onSettingsUpdated(fresh);
      setRateText(rateAsText(rate));
      return rate;
    }, (rate) => `Tasa BCV actualizada: ${formatBs(rate)}`);

  const saveStore = () =>
    void storeAction.run(async () => onSettingsUpdated(await updateStoreSettings(form)), 'Configuración guardada');
  const viewTestPdf = () => void storeAction.run(async () => savePdfResult(await exportTestPdfData()), (notice) => notice);
  const testPrinter = () => void storeAction.run(() => printTestTicket(form.printer_name), (text) => text);

  return { form, rateText, rateBusy: rateAction.busy, printers: printers.data, patchForm, typeRate, saveRate, syncRateOnline, saveStore, viewTestPdf, testPrinter };
}
