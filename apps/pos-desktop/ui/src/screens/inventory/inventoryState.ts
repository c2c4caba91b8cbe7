// What the inventory holds while it is shown: the subtab, the lists every
// subtab works from, the error line, the open dialogs, the entry history and
// each subtab's half-done work (an entry being prepared, the label queue,
// pending wholesale edits, the forms). One pure reducer changes it.
// A history answer is kept only when it is for the query the screen now
// shows: an answer overtaken by a newer query is dropped.

import type { CategoryDto, LayawayDto, MerchandiseEntryHistoryDto, ProductWithVariantsDto } from '../../lib/types';
import { initialHistory, toggleBatch, withLoaded, type HistoryQuery, type HistoryView } from './entryHistory';
import { EMPTY_LISTS, withCategory, type InventoryLists, type MainLists, type SubtabId } from './inventoryLists';
import { EMPTY_KARDEX_VIEW, type KardexView } from './KardexTab';
import { EMPTY_LABELS, queueProduct, type LabelDraft, type LabelQueueItem } from './labelQueue';
import { EMPTY_EXCHANGE, EMPTY_LAYAWAY, firstVariantId, type ExchangeForm, type LayawayForm } from './layaways';
import type { EditorSession } from './ProductEditorDialog';
import { EMPTY_RESTOCK, type RestockDraft } from './restock';
import { EMPTY_WHOLESALE, type WholesaleDraft } from './wholesale';

export interface InventoryState {
  subtab: SubtabId;
  lists: InventoryLists;
  /** The red line under the subtab bar ("" hides it). */
  error: string;
  editor: EditorSession | null;
  importOpen: boolean;
  history: HistoryView;
  restock: RestockDraft;
  wholesale: WholesaleDraft;
  labels: LabelDraft;
  categoryName: string;
  exchange: ExchangeForm;
  layaway: LayawayForm;
  kardexView: KardexView;
}

export const initialInventory = (subtab: SubtabId): InventoryState => ({
  subtab,
  lists: EMPTY_LISTS,
  error: '',
  editor: null,
  importOpen: false,
  history: initialHistory(),
  restock: EMPTY_RESTOCK,
  wholesale: EMPTY_WHOLESALE,
  labels: EMPTY_LABELS,
  categoryName: '',
  exchange: EMPTY_EXCHANGE,
  layaway: EMPTY_LAYAWAY,
  kardexView: EMPTY_KARDEX_VIEW,
});

/** The subtab drafts a subtab changes with an update of its own. */
export interface Drafts {
  restock: RestockDraft;
  wholesale: WholesaleDraft;
  labels: LabelDraft;
  exchange: ExchangeForm;
  layaway: LayawayForm;
}

/** Fields set as they are, with nothing else following from them. */
export type FieldEdit = Partial<Pick<InventoryState, 'subtab' | 'error' | 'editor' | 'importOpen' | 'categoryName' | 'kardexView'>>;

export type InventoryAction =
  | { type: 'edit'; fields: FieldEdit }
  | { type: 'draft'; apply: (drafts: Drafts) => Partial<Drafts> }
  | { type: 'mainLoaded'; main: MainLists }
  | { type: 'layawaysLoaded'; layaways: LayawayDto[] }
  | { type: 'categoryCreated'; category: CategoryDto }
  | { type: 'historyAsked'; query: HistoryQuery }
  | { type: 'historyLoaded'; query: HistoryQuery; data: MerchandiseEntryHistoryDto }
  | { type: 'batchToggled'; key: string }
  | { type: 'productQueued'; product: ProductWithVariantsDto }
  | { type: 'queueReplaced'; queue: LabelQueueItem[] };

export type DraftSetters = { [K in keyof Drafts]: (update: (d: Drafts[K]) => Drafts[K]) => void };

/** The setter each subtab gets for its draft. */
export function draftSetters(dispatch: (action: InventoryAction) => void): DraftSetters {
  const setter =
    <K extends keyof Drafts>(key: K) =>
    (update: (d: Drafts[K]) => Drafts[K]) =>
      dispatch({ type: 'draft', apply: (d) => ({ [key]: update(d[key]) }) as Partial<Drafts> });
  return {
    restock: setter('restock'),
    wholesale: setter('wholesale'),
    labels: setter('labels'),
    exchange: setter('exchange'),
    layaway: setter('layaway'),
  };
}

const sameQuery = (a: HistoryQuery, b: HistoryQuery): boolean =>
  a.mode === b.mode && a.day === b.day && a.from === b.from && a.to === b.to;

export function inventoryReducer(state: InventoryState, action: InventoryAction): InventoryState {
  switch (action.type) {
    case 'edit':
      return { ...state, ...action.fields };
    case 'draft':
      return { ...state, ...action.apply(state) };
    case 'mainLoaded': {
      // The forms preset the first variant and the latest sale once there are some.
      const { main } = action;
      const layaway = state.layaway.variantId ? state.layaway : { ...state.layaway, variantId: firstVariantId(main.products) };
      const exchange = state.exchange.saleId ? state.exchange : { ...state.exchange, saleId: main.sales[0]?.id ?? 0 };
      return { ...state, lists: { ...state.lists, ...main }, layaway, exchange };
    }
    case 'layawaysLoaded':
      return { ...state, lists: { ...state.lists, layaways: action.layaways } };
    case 'categoryCreated':
      return { ...state, lists: { ...state.lists, categories: withCategory(state.lists.categories, action.category) } };
    case 'historyAsked':
      return { ...state, history: { ...state.history, ...action.query } };
    case 'historyLoaded':
      if (!sameQuery(state.history, action.query)) return state;
      return { ...state, history: withLoaded(state.history, action.data) };
    case 'batchToggled':
      return { ...state, history: toggleBatch(state.history, action.key) };
    case 'productQueued':
      return { ...state, subtab: 'labels', labels: { ...state.labels, queue: queueProduct(state.labels.queue, action.product) } };
    case 'queueReplaced':
      return { ...state, subtab: 'labels', labels: { ...state.labels, queue: action.queue } };
  }
}
