// State and commands of the branches view. The lists and one branch's rows
// (`useBranchDetails`) are read through loaders (a slow old answer never overwrites a fresh one;
// a failed read is the core's text as an error notice and the view keeps
// what it had); every action runs through one action runner, so one busy
// flag covers them all and a double click sends once.

import { useMemo, useReducer, useRef, type ChangeEvent } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import {
  createBranch,
  exportBranchPackage,
  importBranchPackageData,
  pushBranchesCatalogCloud,
  setBranchStock,
  syncCloudNow,
} from '../../lib/commands';
import { fileToBase64, saveOrShareFile } from '../../lib/files';
import { useToast } from '../../lib/toast';
import type { BranchInventoryItemDto, BranchPackageKind, BranchSummaryDto } from '../../lib/types';
import { EMPTY_LISTS, readBranchLists, withSavedStock } from './branchLoads';
import {
  STOCK_TEXT_INVALID,
  belongsTo,
  chooseBranch,
  localBranchOf,
  readStockText,
  stockChanges,
  stockSavedText,
  type BranchChoice,
  type StockChange,
} from './branchRules';
import { INITIAL_BRANCHES, branchesReducer, stockBoxTexts } from './branchesState';
import { useBranchDetails } from './useBranchDetails';

type Preference = Omit<BranchChoice, 'currentId'>;

export function useBranches(onBranchDataImported: () => void) {
  const toast = useToast();
  const { busy, run } = useAction();
  const [state, dispatch] = useReducer(branchesReducer, INITIAL_BRANCHES);

  const lists = useLoader(readBranchLists, EMPTY_LISTS, [], toast.error);
  const { branches, open, closed } = lists.data;
  // A chosen branch that is gone falls back to the first one (this store's own).
  const selected = chooseBranch(branches, { currentId: state.selectedId });
  // The selection as an action sees it after its awaits.
  const selectedRef = useRef<number | null>(null);
  selectedRef.current = selected?.id ?? null;

  const details = useBranchDetails(selected, toast.error);
  const { shown, show: showDetails } = details;

  // Reads the lists again and shows the preferred branch (else the one shown).
  // `withDetails` false refreshes the cards and registers only, keeping the
  // loaded rows and every number typed in them (after a stock save).
  const refresh = async (preference: Preference = {}, withDetails = true) => {
    let fresh;
    try {
      fresh = await lists.reload();
    } catch {
      return; // the loader told the failure; the view keeps what it had
    }
    const chosen = chooseBranch(fresh.branches, { ...preference, currentId: selectedRef.current });
    const sameBranch = chosen !== null && chosen.id === selectedRef.current;
    dispatch({ type: 'select', id: chosen?.id ?? null });
    if (chosen && (withDetails || !sameBranch)) await showDetails(chosen);
  };

  const pickBranch = (branch: BranchSummaryDto) => {
    dispatch({ type: 'select', id: branch.id });
    void showDetails(branch);
  };

  const exportPackage = (kind: BranchPackageKind, branch: BranchSummaryDto) =>
    void run(async () => {
      const pack = await exportBranchPackage(kind, branch.id);
      const delivered = await saveOrShareFile(pack.filename, pack.base64_data, 'application/octet-stream', pack.saved_path);
      return `${pack.summary} · ${delivered}`;
    }, (notice) => notice);

  const syncNow = () =>
    void run(async () => {
      await syncCloudNow();
      await refresh();
      onBranchDataImported();
    }, 'Sucursales sincronizadas desde la Nube');

  const pushCatalog = () =>
    void run(() => pushBranchesCatalogCloud(), (reached) => `Catálogo enviado por Nube a ${reached} sucursal(es)`);

  const importChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Emptied at once, so the same file can be chosen again.
    e.target.value = '';
    if (!file) return;
    void run(async () => {
      const result = await importBranchPackageData(await fileToBase64(file));
      await refresh({ preferredCode: result.branch_code });
      onBranchDataImported();
      return result;
    }, (result) => result.summary);
  };

  const create = () => {
    const name = state.fields.name.trim();
    if (!name) return;
    const { city, address } = state.fields;
    void run(async () => {
      const created = await createBranch({ name, city: city.trim(), address: address.trim() });
      dispatch({ type: 'created' });
      await refresh({ preferredId: created.id });
      return created;
    }, (created) => `Sucursal "${created.name}" (${created.code}) creada`);
  };

  const stockBoxes = useMemo(() => stockBoxTexts(shown.inventory, shown.loadId, state.typed), [shown, state.typed]);

  // Saves the given rows one by one (the core takes one row per call) and
  // marks each saved row as loaded with its new stock, so the other boxes
  // keep what was typed in them; then refreshes the cards only.
  const saveStockChanges = (branch: BranchSummaryDto, loadId: number, changes: readonly StockChange[]) =>
    void run(async () => {
      let saved = 0;
      try {
        for (const { row, stock } of changes) {
          await setBranchStock(branch.id, row.variant_uuid, stock);
          saved += 1;
          details.setData((d) => (d.branchId === branch.id ? withSavedStock(d, row.variant_uuid, stock) : d));
          dispatch({ type: 'stockSaved', loadId, variantUuid: row.variant_uuid, stock });
        }
      } finally {
        if (saved > 0) await refresh({ preferredId: branch.id }, false);
      }
      return saved;
    }, (saved) => stockSavedText(branch.code, saved));

  const saveStock = (row: BranchInventoryItemDto) => {
    if (!selected) return;
    const stock = readStockText(stockBoxes[row.variant_uuid] ?? '0');
    if (stock === null) {
      toast.error(STOCK_TEXT_INVALID);
      return;
    }
    saveStockChanges(selected, shown.loadId, [{ row, stock }]);
  };

  const saveAllStock = () => {
    if (!selected) return;
    const found = stockChanges(shown.inventory, stockBoxes);
    if ('invalid' in found) {
      toast.error(`${STOCK_TEXT_INVALID} (${found.invalid.sku})`);
      return;
    }
    if (found.changes.length > 0) saveStockChanges(selected, shown.loadId, found.changes);
  };

  const code = selected?.code;
  return {
    state,
    dispatch,
    busy,
    branches,
    local: localBranchOf(branches),
    selected,
    details: shown,
    branchOpen: code ? open.filter((r) => belongsTo(r.branch_code, code)) : [],
    branchClosed: code ? closed.filter((c) => belongsTo(c.branch_code, code)) : [],
    stockBoxes,
    typeStock: (variantUuid: string, text: string) =>
      dispatch({ type: 'typeStock', loadId: shown.loadId, variantUuid, text }),
    pickBranch,
    exportPackage,
    syncNow,
    pushCatalog,
    importChosen,
    create,
    saveStock,
    saveAllStock,
  };
}

export type BranchesView = ReturnType<typeof useBranches>;
