// The inventory view ("inventory"): the product catalogue and its stock in
// eight subtabs. The screen loads the lists all subtabs work from, keeps each
// subtab's half-done work (an entry being prepared, the label queue, pending
// wholesale edits, the forms) for as long as it is shown, and reloads
// everything after each change. Every command failure shows the core's text:
// in the red line under the subtab bar for the categories, exchanges and
// layaways, as an error notice elsewhere.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, getMerchandiseEntries, getNextSku, listLayaways } from '../../lib/commands';
import { todayLocalDate } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { CategoryDto, MerchandiseBatchDto, ProductWithVariantsDto } from '../../lib/types';
import { BulkImportDialog } from '../bulk-import/BulkImportDialog';
import { CatalogueTab } from './CatalogueTab';
import { CategoriesTab } from './CategoriesTab';
import { EntryHistory } from './EntryHistory';
import {
  historyRange,
  initialHistory,
  toggleBatch,
  withLoaded,
  type HistoryMode,
  type HistoryQuery,
  type HistoryView,
} from './entryHistory';
import { ExchangesTab } from './ExchangesTab';
import {
  EMPTY_LISTS,
  SUBTABS,
  isShellSubtab,
  loadMainLists,
  withCategory,
  type InventoryLists,
  type ShellSubtab,
  type SubtabId,
} from './inventoryLists';
import { EMPTY_KARDEX_VIEW, KardexTab, type KardexView } from './KardexTab';
import { BATCH_NOT_FOUND, EMPTY_LABELS, missingBarcodes, queueFromBatch, queueProduct, type LabelDraft } from './labelQueue';
import { LabelsTab } from './LabelsTab';
import {
  EMPTY_EXCHANGE,
  EMPTY_LAYAWAY,
  firstVariantId,
  variantChoices,
  type ExchangeForm,
  type LayawayForm,
} from './layaways';
import { LayawaysTab } from './LayawaysTab';
import { ProductEditorDialog, type EditorSession } from './ProductEditorDialog';
import { fallbackSku, newProductRecord, opensInVariantMode } from './productRecord';
import { EMPTY_RESTOCK, type RestockDraft } from './restock';
import { RestockTab } from './RestockTab';
import { EMPTY_INDEX, buildVariantIndex, type VariantIndex } from './variantSearch';
import { EMPTY_WHOLESALE, type WholesaleDraft } from './wholesale';
import { WholesaleTab } from './WholesaleTab';
import './inventory.css';

export interface InventoryScreenProps {
  bcvRate?: number;
  enableDualPrice: boolean;
  requestedSubtab?: string;
  onSubtabChanged?: (subtab: ShellSubtab) => void;
}

export function InventoryScreen({ bcvRate, enableDualPrice, requestedSubtab, onSubtabChanged }: InventoryScreenProps) {
  const toast = useToast();
  const dualPrice = enableDualPrice;
  const [subtab, setSubtab] = useState<SubtabId>(isShellSubtab(requestedSubtab) ? requestedSubtab : 'catalog');
  const [lists, setLists] = useState<InventoryLists>(EMPTY_LISTS);
  const [error, setError] = useState('');
  const [editor, setEditor] = useState<EditorSession | null>(null);
  const [importOpen, setImportOpen] = useState(false);

  const [history, setHistory] = useState<HistoryView>(initialHistory);
  const [restock, setRestock] = useState<RestockDraft>(EMPTY_RESTOCK);
  const [wholesale, setWholesale] = useState<WholesaleDraft>(EMPTY_WHOLESALE);
  const [labels, setLabels] = useState<LabelDraft>(EMPTY_LABELS);
  const [categoryName, setCategoryName] = useState('');
  const [exchange, setExchange] = useState<ExchangeForm>(EMPTY_EXCHANGE);
  const [layaway, setLayaway] = useState<LayawayForm>(EMPTY_LAYAWAY);
  const [kardexView, setKardexView] = useState<KardexView>(EMPTY_KARDEX_VIEW);

  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  // ---- Loading ----

  // The history's current query, read by reloads started from any closure.
  const historyQuery = useRef<HistoryQuery>(history);
  historyQuery.current = history;
  const historyTicket = useRef(0);

  /** Loads the history for a query; an answer overtaken by a newer load is dropped. */
  const loadHistory = useCallback(async (q: HistoryQuery) => {
    const ticket = ++historyTicket.current;
    const [from, to] = historyRange(q);
    const data = await getMerchandiseEntries(from, to);
    if (!alive.current || ticket !== historyTicket.current) return;
    setHistory((h) => withLoaded({ ...h, ...q }, data));
  }, []);

  const reloadInventory = useCallback(
    async (q?: HistoryQuery) => {
      setError('');
      // The lists are shown as soon as they come, and only then is the entry history
      // asked for: the core answers one call at a time, and a day of a large import
      // makes the history big enough to hold the catalogue back for seconds.
      const main = await loadMainLists();
      if (!alive.current) return;
      setLists((l) => ({ ...l, ...main }));
      setLayaway((f) => (f.variantId ? f : { ...f, variantId: firstVariantId(main.products) }));
      setExchange((f) => (f.saleId ? f : { ...f, saleId: main.sales[0]?.id ?? 0 }));
      await loadHistory(q ?? historyQuery.current);
      const layaways = await listLayaways();
      if (alive.current) setLists((l) => ({ ...l, layaways: layaways ?? [] }));
    },
    [loadHistory],
  );

  const reload = useCallback(() => reloadInventory(), [reloadInventory]);

  // A failure of the first load is not reported: the lists stay empty.
  useEffect(() => {
    reloadInventory().catch(() => undefined);
  }, [reloadInventory]);

  // ---- Subtabs ----

  const firstRequest = useRef(true);
  useEffect(() => {
    if (firstRequest.current) {
      firstRequest.current = false;
      return;
    }
    if (isShellSubtab(requestedSubtab)) setSubtab(requestedSubtab);
  }, [requestedSubtab]);

  const choose = (next: SubtabId) => {
    setSubtab(next);
    if (isShellSubtab(next)) onSubtabChanged?.(next);
  };

  // ---- Product editor ----

  const openNewProduct = async () => {
    let sku: string;
    try {
      sku = await getNextSku();
    } catch {
      sku = fallbackSku(lists.products);
    }
    if (!alive.current) return;
    setEditor({
      record: newProductRecord(
        sku,
        lists.categories.map((c) => c.name),
      ),
      variantMode: false,
      autoBarcode: true,
    });
  };

  const openEditor = useCallback((product: ProductWithVariantsDto) => {
    setEditor({ record: product, variantMode: opensInVariantMode(product), autoBarcode: false });
  }, []);

  const productSaved = (created: boolean) => {
    setEditor(null);
    toast.success(created ? 'Producto nuevo creado y añadido al inventario' : 'Datos del producto actualizados');
    reloadInventory().catch((e) => toast.error(errorText(e)));
  };

  const categoryCreated = (category: CategoryDto) =>
    setLists((l) => ({ ...l, categories: withCategory(l.categories, category) }));

  // ---- Labels from elsewhere ----

  const queueProductLabels = useCallback(
    (product: ProductWithVariantsDto) => {
      setLabels((d) => ({ ...d, queue: queueProduct(d.queue, product) }));
      setSubtab('labels');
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
      setLabels((d) => ({ ...d, queue }));
      setSubtab('labels');
      toast.success(`${queue.length} producto(s) del lote listos para imprimir etiquetas`);
    },
    [lists.products, toast],
  );

  // ---- History ----

  const changeHistory = useCallback(
    (patch: Partial<HistoryQuery>) => {
      const next: HistoryQuery = { ...historyQuery.current, ...patch };
      setHistory((h) => ({ ...h, ...patch }));
      loadHistory(next).catch((e) => toast.error(errorText(e)));
    },
    [loadHistory, toast],
  );
  const changeHistoryMode = useCallback((mode: HistoryMode) => changeHistory({ mode }), [changeHistory]);
  const toggleHistoryBatch = useCallback((key: string) => setHistory((h) => toggleBatch(h, key)), []);

  // After a recorded entry the history shows today, unless it shows everything.
  const afterEntry = () => {
    const current = historyQuery.current;
    const q: HistoryQuery = current.mode === 'all' ? current : { ...current, mode: 'day', day: todayLocalDate() };
    setHistory((h) => ({ ...h, ...q }));
    return reloadInventory(q);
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
  const choices = useMemo(
    () => (needsChoices ? variantChoices(lists.products) : []),
    [lists.products, needsChoices],
  );

  // ---- Drawing ----

  let body;
  switch (subtab) {
    case 'catalog':
      body = (
        <CatalogueTab products={lists.products} dualPrice={dualPrice} onLabels={queueProductLabels} onEdit={openEditor} />
      );
      break;
    case 'restock':
      body = (
        <RestockTab
          index={index}
          draft={restock}
          onDraft={setRestock}
          onNewProduct={() => void openNewProduct()}
          onRecorded={afterEntry}
          history={
            <EntryHistory
              view={history}
              onMode={changeHistoryMode}
              onDates={changeHistory}
              onToggle={toggleHistoryBatch}
              onBatchLabels={queueBatchLabels}
            />
          }
        />
      );
      break;
    case 'wholesale':
      body = (
        <WholesaleTab
          products={lists.products}
          categories={lists.categories}
          dualPrice={dualPrice}
          draft={wholesale}
          onDraft={setWholesale}
          reload={reload}
        />
      );
      break;
    case 'labels':
      body = <LabelsTab index={index} missing={missing} draft={labels} onDraft={setLabels} reload={reload} />;
      break;
    case 'categories':
      body = (
        <CategoriesTab
          categories={lists.categories}
          name={categoryName}
          onName={setCategoryName}
          setError={setError}
          reload={reload}
        />
      );
      break;
    case 'exchanges':
      body = (
        <ExchangesTab
          sales={lists.sales}
          choices={choices}
          form={exchange}
          onForm={setExchange}
          setError={setError}
          reload={reload}
        />
      );
      break;
    case 'layaways':
      body = (
        <LayawaysTab
          layaways={lists.layaways}
          choices={choices}
          form={layaway}
          onForm={setLayaway}
          setError={setError}
          reload={reload}
        />
      );
      break;
    case 'kardex':
      body = <KardexTab rows={lists.kardex} view={kardexView} onView={setKardexView} />;
      break;
  }

  return (
    <div className="inventory-screen">
      <div className="inventory-bar">
        <div className="subtab-bar" role="tablist" aria-label="Secciones del inventario">
          {SUBTABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              id={`inventory-tab-${t.id}`}
              aria-selected={subtab === t.id}
              className={`subtab ${subtab === t.id ? 'subtab-on' : ''}`}
              onClick={() => choose(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div className="inventory-actions">
          {subtab !== 'restock' && (
            <button type="button" className="btn btn-light btn-small" onClick={() => choose('restock')}>
              + Ingresar Mercancía
            </button>
          )}
          <button type="button" className="btn btn-light btn-small" onClick={() => setImportOpen(true)}>
            Importar Excel / CSV
          </button>
          <button type="button" className="btn btn-primary btn-small" onClick={() => void openNewProduct()}>
            + Nuevo Producto
          </button>
        </div>
      </div>

      {error && (
        <div className="error-box inventory-error" role="alert">
          {error}
        </div>
      )}

      <div className="inventory-panel" role="tabpanel" aria-labelledby={`inventory-tab-${subtab}`}>
        {body}
      </div>

      {editor && (
        <ProductEditorDialog
          session={editor}
          categories={lists.categories}
          dualPrice={dualPrice}
          onCategoryCreated={categoryCreated}
          onCancel={() => setEditor(null)}
          onSaved={productSaved}
        />
      )}

      {/* Mounted while the screen is shown, so its choices hold between openings. */}
      <BulkImportDialog
        open={importOpen}
        bcvRate={bcvRate ?? 1}
        enableDualPrice={dualPrice}
        onClose={() => setImportOpen(false)}
        onImported={() => {
          reloadInventory().catch((e) => toast.error(errorText(e)));
        }}
      />
    </div>
  );
}
