// What the branches view holds besides what it loaded: the chosen branch and
// tab, the inventory search, the numbers typed in the stock boxes and the new
// branch form. One pure reducer changes it.
//
// The typed stock numbers belong to one details load (`loadId`): a fresh load
// of the rows (another branch picked, the same one picked again, a reload
// after an import) starts from the stock it read, while saving some rows
// keeps the load, so numbers typed in the other rows stay.

import type { BranchInventoryItemDto } from '../../lib/types';
import type { DetailTab } from './BranchDetail';
import { EMPTY_BRANCH_FIELDS, type NewBranchFields } from './NewBranchForm';
import { stockEditsOf } from './branchRules';

/** The numbers typed in the stock boxes of one details load, by variant. */
export interface TypedStock {
  loadId: number;
  texts: Readonly<Record<string, string>>;
}

export interface BranchesState {
  /** The branch last chosen (by a click or after a reload); null until one is. */
  selectedId: number | null;
  tab: DetailTab;
  search: string;
  typed: TypedStock;
  formOpen: boolean;
  fields: NewBranchFields;
}

export const INITIAL_BRANCHES: BranchesState = {
  selectedId: null,
  tab: 'inventory',
  search: '',
  typed: { loadId: 0, texts: {} },
  formOpen: false,
  fields: EMPTY_BRANCH_FIELDS,
};

export type BranchesAction =
  | { type: 'select'; id: number | null }
  | { type: 'tab'; tab: DetailTab }
  | { type: 'search'; text: string }
  | { type: 'typeStock'; loadId: number; variantUuid: string; text: string }
  /** One row of the load `loadId` was saved with `stock`. */
  | { type: 'stockSaved'; loadId: number; variantUuid: string; stock: number }
  | { type: 'toggleForm' }
  | { type: 'closeForm' }
  | { type: 'fields'; fields: NewBranchFields }
  /** A branch was created: the form closes and is empty when opened again. */
  | { type: 'created' };

export function branchesReducer(state: BranchesState, action: BranchesAction): BranchesState {
  switch (action.type) {
    case 'select':
      return { ...state, selectedId: action.id };
    case 'tab':
      return { ...state, tab: action.tab };
    case 'search':
      return { ...state, search: action.text };
    case 'typeStock': {
      const texts = state.typed.loadId === action.loadId ? state.typed.texts : {};
      return { ...state, typed: { loadId: action.loadId, texts: { ...texts, [action.variantUuid]: action.text } } };
    }
    case 'stockSaved': {
      const { loadId, texts } = state.typed;
      const text = texts[action.variantUuid];
      // "7.9" was saved as 7: the box shows what the branch now holds. A box
      // changed again while the save ran keeps the newer number.
      if (loadId !== action.loadId || text === undefined || Number.parseInt(text, 10) !== action.stock) return state;
      const rest = { ...texts };
      delete rest[action.variantUuid];
      return { ...state, typed: { loadId, texts: rest } };
    }
    case 'toggleForm':
      return { ...state, formOpen: !state.formOpen };
    case 'closeForm':
      return { ...state, formOpen: false };
    case 'fields':
      return { ...state, fields: action.fields };
    case 'created':
      return { ...state, fields: EMPTY_BRANCH_FIELDS, formOpen: false };
  }
}

/**
 * What every stock box of a load shows: the number typed in it while the
 * load lasts, else the stock the row holds.
 */
export function stockBoxTexts(
  rows: readonly BranchInventoryItemDto[],
  loadId: number,
  typed: TypedStock,
): Record<string, string> {
  const boxes = stockEditsOf(rows);
  return typed.loadId === loadId ? { ...boxes, ...typed.texts } : boxes;
}
