// The spreadsheet import of the inventory: the user picks an Excel, CSV or
// OpenDocument file, checks which column feeds which product field (matched
// by the headers' words), sees the first rows as they will be stored, and
// sends every complete row to the core in one command. Everything up to that
// command happens in the page. The dialog stays mounted while the inventory
// is shown, so the price currency, the duplicate rule and the barcode option
// keep their values between openings; closing drops the file and its rows.

import { useMemo, useRef, useState } from 'react';
import { Modal } from '../../components/Modal';
import { useAction } from '../../components/useAction';
import { bulkImportProducts, errorText } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import type { BulkImportResultDto } from '../../lib/types';
import { readBookFile } from './bookReader';
import { DoneStep } from './DoneStep';
import { autoMapColumns, emptyMapping, type ColumnMapping } from './importFields';
import { buildImportRows, type PriceCurrency } from './importRows';
import { MapStep, type DuplicateMode } from './MapStep';
import type { Book } from './readBook';
import { readFailure } from './readLimits';
import { sheetTable, type SheetTable } from './sheetTable';
import { downloadTemplate } from './template';
import { UploadStep } from './UploadStep';
import { useRowMatches } from './useRowMatches';
import './bulkImport.css';

export interface BulkImportDialogProps {
  open: boolean;
  /** Bolivars per dollar, for sheets priced in bolivars. */
  bcvRate?: number;
  /** Whether the store sells at a second (foreign-currency) price list. */
  enableDualPrice?: boolean;
  onClose: () => void;
  /** Called after a successful import, so the host reloads its lists. */
  onImported: () => void;
}

type Step = 'upload' | 'map' | 'done';

const EMPTY_TABLE: SheetTable = { headers: [], rows: [] };
export const DIALOG_TITLE = 'Importación Masiva desde Excel o CSV';
export const EMPTY_SHEET = 'La hoja seleccionada está vacía.';

export function BulkImportDialog({ open, bcvRate, enableDualPrice = false, onClose, onImported }: BulkImportDialogProps) {
  const toast = useToast();
  const importing = useAction();
  const templating = useAction();
  const [step, setStep] = useState<Step>('upload');
  const [fileName, setFileName] = useState('');
  const [book, setBook] = useState<Book | null>(null);
  const [sheet, setSheet] = useState('');
  const [table, setTable] = useState<SheetTable>(EMPTY_TABLE);
  const [mapping, setMapping] = useState<ColumnMapping>(emptyMapping);
  const [currency, setCurrency] = useState<PriceCurrency>('USD');
  const [duplicateMode, setDuplicateMode] = useState<DuplicateMode>('update');
  const [autoBarcode, setAutoBarcode] = useState(true);
  const [result, setResult] = useState<BulkImportResultDto | null>(null);
  const [reading, setReading] = useState(false);
  const readingNow = useRef<AbortController | null>(null);

  const built = useMemo(
    () => buildImportRows(table.rows, { mapping, currency, bcvRate, dualPrice: enableDualPrice }),
    [table, mapping, currency, bcvRate, enableDualPrice],
  );

  const matches = useRowMatches(built.valid, step === 'map' && built.valid.length > 0);

  const loadSheet = (from: Book, name: string) => {
    const data = from.sheets.find((s) => s.name === name);
    if (!data) return;
    if (data.problem) {
      toast.error(data.problem);
      return;
    }
    if (data.rows.length === 0) {
      toast.error(EMPTY_SHEET);
      return;
    }
    const fresh = sheetTable(data.rows);
    setSheet(name);
    setTable(fresh);
    setMapping(autoMapColumns(fresh.headers));
    setStep('map');
  };

  const chooseFile = async (file: File) => {
    readingNow.current?.abort();
    const controller = new AbortController();
    readingNow.current = controller;
    setReading(true);
    try {
      const outcome = await readBookFile(file, controller.signal);
      if (controller.signal.aborted) return;
      if (!outcome.ok) {
        toast.error(outcome.message);
        return;
      }
      setFileName(file.name);
      setBook(outcome.book);
      setResult(null);
      loadSheet(outcome.book, outcome.book.sheetNames[0]);
    } catch (e) {
      if (!controller.signal.aborted) toast.error(readFailure(errorText(e)));
    } finally {
      if (readingNow.current === controller) {
        readingNow.current = null;
        setReading(false);
      }
    }
  };

  const close = () => {
    readingNow.current?.abort();
    readingNow.current = null;
    setReading(false);
    setStep('upload');
    setBook(null);
    setSheet('');
    setFileName('');
    setTable(EMPTY_TABLE);
    setResult(null);
    onClose();
  };

  const runImport = async () => {
    const done = await importing.run(
      () => bulkImportProducts(built.valid, duplicateMode, autoBarcode),
      (r) => `Importación lista: ${r.created_products} creados, ${r.updated_products} actualizados.`,
    );
    if (!done) return;
    setResult(done);
    setStep('done');
    onImported();
  };

  const template = () => void templating.run(downloadTemplate, 'Plantilla Excel descargada.');

  if (!open) return null;
  return (
    <Modal
      title={DIALOG_TITLE}
      titleId="bulk-import-title"
      onClose={importing.busy ? undefined : close}
      className="bulk-import-dialog"
    >
      {step === 'upload' && <UploadStep reading={reading} onFile={(f) => void chooseFile(f)} onTemplate={template} />}
      {step === 'map' && book && (
        <MapStep
          fileName={fileName}
          sheetNames={book.sheetNames}
          sheet={sheet}
          table={table}
          mapping={mapping}
          built={built}
          matches={matches}
          dualPrice={enableDualPrice}
          currency={currency}
          duplicateMode={duplicateMode}
          autoBarcode={autoBarcode}
          busy={importing.busy}
          onSheet={(name) => loadSheet(book, name)}
          onChangeFile={() => setStep('upload')}
          onMapping={setMapping}
          onCurrency={setCurrency}
          onDuplicateMode={setDuplicateMode}
          onAutoBarcode={setAutoBarcode}
          onCancel={close}
          onImport={() => void runImport()}
        />
      )}
      {step === 'done' && result && <DoneStep result={result} onClose={close} />}
    </Modal>
  );
}
