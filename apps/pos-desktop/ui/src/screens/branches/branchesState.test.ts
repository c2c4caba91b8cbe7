import { describe, expect, it } from 'vitest';
import type { BranchInventoryItemDto } from '../../lib/types';
import { INITIAL_BRANCHES, branchesReducer, stockBoxTexts, type BranchesAction, type BranchesState } from './branchesState';

const typedIn = (loadId: number, texts: Record<string, string>): BranchesState => ({
  ...INITIAL_BRANCHES,
  typed: { loadId, texts },
});

const rows = [
  { variant_uuid: 'a', stock: 3 },
  { variant_uuid: 'b', stock: 0 },
] as BranchInventoryItemDto[];

describe('the typed stock numbers', () => {
  it.each<[string, BranchesState, BranchesAction, Record<string, string>]>([
    ['a number typed in the same load joins the others', typedIn(4, { a: '9' }), { type: 'typeStock', loadId: 4, variantUuid: 'b', text: '2' }, { a: '9', b: '2' }],
    ['a number typed in a newer load drops the older load\'s', typedIn(4, { a: '9' }), { type: 'typeStock', loadId: 5, variantUuid: 'b', text: '2' }, { b: '2' }],
    ['a saved "7.9" leaves the box to the row\'s new stock 7', typedIn(4, { a: '7.9', b: '2' }), { type: 'stockSaved', loadId: 4, variantUuid: 'a', stock: 7 }, { b: '2' }],
    ['a box changed again while its save ran keeps the newer number', typedIn(4, { a: '8' }), { type: 'stockSaved', loadId: 4, variantUuid: 'a', stock: 7 }, { a: '8' }],
    ['a save of an older load touches nothing', typedIn(5, { a: '7' }), { type: 'stockSaved', loadId: 4, variantUuid: 'a', stock: 7 }, { a: '7' }],
  ])('%s', (_, state, action, texts) => {
    expect(branchesReducer(state, action).typed.texts).toEqual(texts);
  });

  it('the boxes show the typed numbers of their own load only, else the rows\' stock', () => {
    const typed = { loadId: 4, texts: { b: '12' } };
    expect(stockBoxTexts(rows, 4, typed)).toEqual({ a: '3', b: '12' });
    expect(stockBoxTexts(rows, 5, typed)).toEqual({ a: '3', b: '0' });
  });
});
