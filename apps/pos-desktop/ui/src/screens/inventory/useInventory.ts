// Everything the inventory does, apart from drawing: its state (one
// reducer), the load of the lists, the entry history and the layaways, the
// subtab the shell asks for, the product editor's opening, the label queue
// filled from the catalogue or a batch, and the search index and choices the
// subtabs work from. Every write reloads everything after it.

import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { errorText, getMerchandiseEntries, getNextSku, listLayaways } from '../../lib/commands';
import { todayLocalDate } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { CategoryDto, MerchandiseBatchDto, ProductWithVariantsDto } from '../../lib/types';
import { historyRange, type HistoryMode, type HistoryQuery } from './entryHistory';
import { isShellSubtab, loadMainLists, type ShellSubtab, type SubtabId } from './inventoryLists';
import { draftSetters, inventoryReducer, initialInventory, type FieldEdit } from './inventoryState';
import { BATCH_NOT_FOUND, missingBarcodes, queueFromBatch } from './labelQueue';
import { variantChoices } from './layaways';
import { fallbackSku, newProductRecord, opensInVariantMode } from './productRecord';
import { EMPTY_INDEX, buildVariantIndex, type VariantIndex } from './variantSearch';

export interface InventoryInputs {
  requestedSubtab?: string;
  onSubtabChanged?: (subtab: ShellSubtab) => void;
}

const queryOf = ({ mode, day, from, to }: HistoryQuery): HistoryQuery => ({ mode, day, from, to });

export function useInventory({ requestedSubtab, onSubtabChanged }: InventoryInputs) {
  const toast = useToast();
  const [state, dispatch] = useReducer(
    inventoryReducer,
    isShellSubtab(requestedSubtab) ? requestedSubtab : 'catalog',
    initialInventory,
  );
  const edit = useCallback((fields: FieldEdit) => dispatch({ type: 'edit', fields }), []);
  const { lists, subtab } = state;

  // ---- Loading ----

  // The history's query as last asked for, read by loads started from any closure.
  const historyQuery = useRef<HistoryQuery>(queryOf(state.history));
  const askHistory = useCallback((q: HistoryQuery) => {
    historyQuery.current = q;
    dispatch({ type: 'historyAsked', query: q });
  }, []);

  const readHistory = useCallback(async (q: HistoryQuery) => {
    const data = await getMerchandiseEntries(...historyRange(q));
    dispatch({ type: 'historyLoaded', query: q, data });
  }, []);

  // The lists are shown as soon as they come, and only then is the entry history
  // asked for: the core answers one call at a time, and a day of a large import
  // makes the history big enough to hold the catalogue back for seconds.
  // A failure of the first load is not reported: the lists stay empty.
  const loadAll = useCallback(async () => {
    dispatch({ type: 'edit', fields: { error: '' } });
    const main = await loadMainLists();
    dispatch({ type: 'mainLoaded', main });
    await readHistory(historyQuery.current);
    const layaways = await listLayaways();
    dispatch({ type: 'layawaysLoaded', layaways: layaways ?? [] });
  }, [readHistory]);
  /** Reloads everything; rejects with the failure's text. */
  const { reload } = useLoader(loadAll, undefined);
  // A read that follows the user's own step says when it fails, as an error notice.
  const say = useCallback((e: unknown) => toast.error(errorText(e)), [toast]);

  /** Reloads everything after a change made elsewhere; a failure shows as an error notice. */
  const reloadAfter = useCallback(() => {
    reload().catch(say);
  }, [reload, say]);

  // ---- Subtabs ----

  const firstRequest = useRef(true);
  useEffect(() => {
    if (firstRequest.current) {
      firstRequest.current = false;
      return;
    }
    if (isShellSubtab(requestedSubtab)) dispatch({ type: 'edit', fields: { subtab: requestedSubtab } });
  }, [requestedSubtab]);

  const choose = (next: SubtabId) => {
    edit({ subtab: next });
    if (isShellSubtab(next)) onSubtabChanged?.(next);
  };

  // One steady setter per subtab draft.
  const drafts = useMemo(() => draftSetters(dispatch), []);

  // ---- Product editor ----

  // The next SKU is the core's; when it cannot say, the page reckons one from the list.
  const opening = useAction();
  const openNewProduct = () => {
    const products = lists.products;
    const names = lists.categories.map((c) => c.name);
    void opening.run(() => getNextSku().catch(() => fallbackSku(products))).then((sku) => {
      if (sku === undefined) return;
      edit({ editor: { record: newProductRecord(sku, names), variantMode: false, autoBarcode: true } });
    });
  };

  const openEditor = useCallback(
    (product: ProductWithVariantsDto) =>
      edit({ editor: { record: product, variantMode: opensInVariantMode(product), autoBarcode: false } }),
    [edit],
  );

  const productSaved = (created: boolean) => {
    edit({ editor: null });
    toast.success(created ? 'Producto nuevo creado y añadido al inventario' : 'Datos del producto actualizados');
    reloadAfter();
  };

  const categoryCreated = useCallback((category: CategoryDto) => dispatch({ type: 'categoryCreated', category }), []);

  // ---- Labels from elsewhere ----

  const queueProductLabels = useCallback(
    (product: ProductWithVariantsDto) => {
      dispatch({ type: 'productQueued', product });
      toast.success(`"${product.name}" cargado en cola de etiquetas`);
    },
    [toast],
  );

  const queueBatchLabels = useCallback(
    (batch: MerchandiseBatchDto) => {
      const queue = queueFromBatch(lists.products, batch);
      if (!queue) {
        toast.error(BATCH_NOT_FOUND);
        return;
      }
      dispatch({ type: 'queueReplaced', queue });
      toast.success(`${queue.length} producto(s) del lote listos para imprimir etiquetas`);
    },
    [lists.products, toast],
  );

  // ---- History ----

  const changeHistory = useCallback(
    (patch: Partial<HistoryQuery>) => {
      const next: HistoryQuery = { ...historyQuery.current, ...patch };
      askHistory(next);
      readHistory(next).catch(say);
    },
    [askHistory, readHistory, say],
  );
  const changeHistoryMode = useCallback((mode: HistoryMode) => changeHistory({ mode }), [changeHistory]);
  const toggleHistoryBatch = useCallback((key: string) => dispatch({ type: 'batchToggled', key }), []);

  // After a recorded entry the history shows today, unless it shows everything.
  const afterEntry = () => {
    const current = historyQuery.current;
    if (current.mode !== 'all') askHistory({ ...current, mode: 'day', day: todayLocalDate() });
    reloadAfter();
  };

  // ---- Derived lists ----

  // The search index is built when a subtab that searches is shown, once per load.
  const indexCache = useRef<{ products: readonly ProductWithVariantsDto[]; index: VariantIndex } | null>(null);
  const searches = subtab === 'restock' || subtab === 'labels';
  let index = EMPTY_INDEX;
  if (searches) {
    if (indexCache.current?.products !== lists.products) {
      indexCache.current = { products: lists.products, index: buildVariantIndex(lists.products) };
    }
    index = indexCache.current.index;
  }
  const missing = useMemo(() => missingBarcodes(lists.products), [lists.products]);
  const needsChoices = subtab === 'exchanges' || subtab === 'layaways';
  const choices = useMemo(() => (needsChoices ? variantChoices(lists.products) : []), [lists.products, needsChoices]);

  return {
    state,
    edit,
    drafts,
    choose,
    reload,
    reloadAfter,
    openNewProduct,
    openEditor,
    productSaved,
    categoryCreated,
    queueProductLabels,
    queueBatchLabels,
    changeHistory,
    changeHistoryMode,
    toggleHistoryBatch,
    afterEntry,
    index,
    missing,
    choices,
  };
}

export type Inventory = ReturnType<typeof useInventory>;
