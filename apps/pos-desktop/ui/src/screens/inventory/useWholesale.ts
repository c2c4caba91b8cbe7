// What the wholesale prices subtab does, apart from drawing: the products
// its filters leave visible, the pending edit of each row, the save of one
// row, and the quick rule saved product after product over the visible ones.
// Products saved before a failure stay saved, and the pending edits stay.

import { useCallback, useMemo, useState } from 'react';
import { useAction } from '../../components/useAction';
import { saveProductWithVariants } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import type { ProductWithVariantsDto } from '../../lib/types';
import {
  NO_FILTERED,
  checkRule,
  effectiveEdit,
  hasWholesale,
  ruleRecord,
  rowRecord,
  visibleProducts,
  wholesaleSearchKey,
  type WholesaleDraft,
  type WholesaleEdit,
} from './wholesale';

export interface WholesaleInputs {
  products: readonly ProductWithVariantsDto[];
  dualPrice: boolean;
  draft: WholesaleDraft;
  onDraft: (update: (d: WholesaleDraft) => WholesaleDraft) => void;
  reload: () => Promise<void>;
}

const withoutPending = (d: WholesaleDraft, id: number): WholesaleDraft => {
  const pending = new Map(d.pending);
  pending.delete(id);
  return { ...d, pending };
};

export function useWholesale({ products, dualPrice, draft, onDraft, reload }: WholesaleInputs) {
  const toast = useToast();
  const rowSave = useAction();
  const ruleSave = useAction();
  // The row the running save is for; its button says "Guardando...".
  const [rowAsked, setRowAsked] = useState<number | null>(null);
  const savingId = rowSave.busy ? rowAsked : null;

  const keys = useMemo(() => products.map(wholesaleSearchKey), [products]);
  const visible = useMemo(
    () => visibleProducts(products, draft, keys),
    // Only the filter fields of the draft choose the rows, not its pending prices.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [products, keys, draft.search, draft.category, draft.status],
  );
  const withWholesale = useMemo(() => products.filter(hasWholesale).length, [products]);

  const edit = useCallback(
    (p: ProductWithVariantsDto, patch: Partial<WholesaleEdit>) => {
      if (p.id === null) return;
      const id = p.id;
      onDraft((d) => {
        const pending = new Map(d.pending);
        pending.set(id, { ...effectiveEdit(p, d.pending), ...patch });
        return { ...d, pending };
      });
    },
    [onDraft],
  );

  const saveRow = (p: ProductWithVariantsDto) => {
    if (p.id === null || rowSave.busy) return;
    const built = rowRecord(p, effectiveEdit(p, draft.pending), dualPrice);
    if ('error' in built) {
      toast.error(built.error);
      return;
    }
    const id = p.id;
    setRowAsked(id);
    void rowSave.run(async () => {
      await saveProductWithVariants(built.record, false);
      onDraft((d) => withoutPending(d, id));
      toast.success(`Precio al mayor actualizado: ${p.name}`);
      await reload();
    });
  };

  const applyRule = () => {
    if (ruleSave.busy) return;
    if (visible.length === 0) {
      toast.error(NO_FILTERED);
      return;
    }
    const refused = checkRule(draft.ruleN, draft.ruleDiscount);
    if (refused) {
      toast.error(refused);
      return;
    }
    const { ruleMode, ruleN, ruleDiscount } = draft;
    void ruleSave.run(async () => {
      let count = 0;
      for (const p of visible) {
        if (p.id === null) continue;
        await saveProductWithVariants(ruleRecord(p, ruleMode, ruleN, ruleDiscount, dualPrice), false);
        count += 1;
      }
      onDraft((d) => ({ ...d, pending: new Map() }));
      toast.success(`Regla al mayor aplicada a ${count} producto(s).`);
      await reload();
    });
  };

  const setRule = (patch: Partial<Pick<WholesaleDraft, 'ruleMode' | 'ruleN' | 'ruleDiscount'>>) =>
    onDraft((d) => ({ ...d, ...patch }));

  return { visible, withWholesale, edit, saveRow, savingId, applyRule, applying: ruleSave.busy, setRule };
}
