// The size exchanges subtab: a garment of a recent sale comes back and
// another size or garment goes out. The page checks nothing itself; the
// core refuses what cannot be exchanged and returns the price difference.

import { type FormEvent } from 'react';
import { processSizeExchange } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import type { SaleSummaryDto } from '../../lib/types';
import { NumberBox, intOr } from './NumberBox';
import { useSubtabWrite } from './useSubtabWrite';
import { VariantPicker } from './VariantPicker';
import { exchangeNotice, saleChoiceLabel, type ExchangeForm, type VariantChoice } from './layaways';

interface ExchangesTabProps {
  sales: readonly SaleSummaryDto[];
  choices: readonly VariantChoice[];
  form: ExchangeForm;
  onForm: (update: (f: ExchangeForm) => ExchangeForm) => void;
  setError: (text: string) => void;
  reload: () => Promise<void>;
}

const readCount = intOr(1);

export function ExchangesTab({ sales, choices, form, onForm, setError, reload }: ExchangesTabProps) {
  const toast = useToast();
  const { busy, run } = useSubtabWrite(setError);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    return run(async () => {
      const difference = await processSizeExchange({
        original_sale_id: form.saleId,
        returned_variant_id: form.returnedId,
        new_variant_id: form.newId,
        qty: form.qty,
        note: form.note,
      });
      toast.success(exchangeNotice(difference));
      await reload();
    });
  };

  return (
    <form className="card form-card" aria-labelledby="exchange-title" onSubmit={(e) => void submit(e)}>
      <h2 id="exchange-title">Cambio de Talla o Prenda</h2>
      <label className="field">
        <span>Venta Original</span>
        <select value={form.saleId} onChange={(e) => onForm((f) => ({ ...f, saleId: Number(e.target.value) }))}>
          {sales.map((s) => (
            <option key={s.id} value={s.id}>
              {saleChoiceLabel(s)}
            </option>
          ))}
        </select>
      </label>
      <VariantPicker
        label="Prenda/Talla que devuelve el cliente (+stock)"
        choices={choices}
        leading="Seleccione variante devuelta..."
        value={form.returnedId}
        onValueChange={(returnedId) => onForm((f) => ({ ...f, returnedId }))}
      />
      <VariantPicker
        label="Nueva talla/prenda que se lleva (-stock)"
        choices={choices}
        leading="Seleccione nueva variante..."
        value={form.newId}
        onValueChange={(newId) => onForm((f) => ({ ...f, newId }))}
      />
      <div className="editor-grid">
        <label className="field">
          <span>Cantidad</span>
          <NumberBox min={1} value={form.qty} read={readCount} onValueChange={(qty) => onForm((f) => ({ ...f, qty }))} />
        </label>
        <label className="field">
          <span>Motivo</span>
          <input type="text" value={form.note} onChange={(e) => onForm((f) => ({ ...f, note: e.target.value }))} />
        </label>
      </div>
      <button type="submit" className="btn btn-primary" disabled={busy}>
        Procesar Cambio de Talla
      </button>
    </form>
  );
}
