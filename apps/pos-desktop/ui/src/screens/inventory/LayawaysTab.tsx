// The layaways subtab: reserve a garment for a customer against an initial
// payment, and take further payments until it is paid off. A payment typed
// with a decimal comma is read as the page reads every amount ("12,5" is
// 12.5); a cancelled, empty, zero or unreadable answer sends nothing.

import { useState, type FormEvent } from 'react';
import { MoneyInput } from '../../components/MoneyInput';
import { PromptDialog } from '../../components/PromptDialog';
import { addLayawayPayment, createLayaway } from '../../lib/commands';
import { formatUsd } from '../../lib/format';
import { useToast } from '../../lib/toast';
import type { LayawayDto } from '../../lib/types';
import {
  LAYAWAY_METHODS,
  currencyOf,
  paymentHint,
  paymentPrompt,
  readPayment,
  remainingText,
  type LayawayForm,
  type LayawayMethod,
  type VariantChoice,
} from './layaways';
import { useSubtabWrite } from './useSubtabWrite';
import { VariantPicker } from './VariantPicker';

interface LayawaysTabProps {
  layaways: readonly LayawayDto[];
  choices: readonly VariantChoice[];
  form: LayawayForm;
  onForm: (update: (f: LayawayForm) => LayawayForm) => void;
  setError: (text: string) => void;
  reload: () => Promise<void>;
}

export function LayawaysTab({ layaways, choices, form, onForm, setError, reload }: LayawaysTabProps) {
  const toast = useToast();
  const { busy, run } = useSubtabWrite(setError);
  const [paying, setPaying] = useState<LayawayDto | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    return run(async () => {
      await createLayaway({
        customer_name: form.customerName,
        customer_phone: form.phone,
        variant_id: form.variantId,
        qty: 1,
        initial_method: form.method,
        initial_currency: currencyOf(form.method),
        initial_amount_original: form.amount,
        reference_code: '',
      });
      onForm((f) => ({ ...f, customerName: '', phone: '' }));
      toast.success('Apartado registrado y prenda reservada');
      await reload();
    });
  };

  const pay = (layaway: LayawayDto, answer: string) => {
    const amount = readPayment(answer);
    if (amount === null) {
      setPaying(null);
      return Promise.resolve();
    }
    return run(
      async () => {
        await addLayawayPayment({
          layaway_id: layaway.id,
          method: 'efectivo_usd',
          currency: 'USD',
          amount_original: amount,
          reference_code: '',
        });
        await reload();
      },
      () => setPaying(null),
    );
  };

  return (
    <div className="inventory-columns">
      <form className="card inventory-column" aria-labelledby="layaway-title" onSubmit={(e) => void submit(e)}>
        <h2 id="layaway-title">Nuevo Apartado</h2>
        <label className="field">
          <span>Nombre del cliente</span>
          <input
            type="text"
            required
            value={form.customerName}
            onChange={(e) => onForm((f) => ({ ...f, customerName: e.target.value }))}
          />
        </label>
        <label className="field">
          <span>Teléfono WhatsApp</span>
          <input type="tel" value={form.phone} onChange={(e) => onForm((f) => ({ ...f, phone: e.target.value }))} />
        </label>
        <VariantPicker
          label="Prenda"
          choices={choices}
          value={form.variantId}
          onValueChange={(variantId) => onForm((f) => ({ ...f, variantId }))}
        />
        <div className="editor-grid">
          <label className="field">
            <span>Método</span>
            <select
              value={form.method}
              onChange={(e) => onForm((f) => ({ ...f, method: e.target.value as LayawayMethod }))}
            >
              {LAYAWAY_METHODS.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.label}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span>Abono inicial</span>
            <MoneyInput
              placeholder="Abono inicial"
              value={form.amount}
              onValueChange={(amount) => onForm((f) => ({ ...f, amount }))}
            />
          </label>
        </div>
        <button type="submit" className="btn btn-primary" disabled={busy}>
          Apartar Prenda
        </button>
      </form>

      <section className="inventory-column" aria-label="Apartados">
        {layaways.length === 0 ? (
          <p className="empty-note">No hay apartados registrados.</p>
        ) : (
          <ul className="row-list">
            {layaways.map((l) => (
              <li key={l.id} className="card layaway-card">
                <div className="layaway-text">
                  <div className="bold">
                    {l.customer_name}
                    {l.customer_phone ? ` · ${l.customer_phone}` : ''}
                  </div>
                  <div className="small">{l.product_label}</div>
                  <div className="small mono">
                    Total: {formatUsd(l.total_usd)} · Abonado: {formatUsd(l.paid_usd)} · Resta:{' '}
                    {formatUsd(l.remaining_usd)}
                  </div>
                </div>
                {l.status === 'active' ? (
                  <button type="button" className="btn btn-dark btn-small" disabled={busy} onClick={() => setPaying(l)}>
                    Registrar Abono
                  </button>
                ) : (
                  <span className="badge badge-emerald">Completado</span>
                )}
              </li>
            ))}
          </ul>
        )}
      </section>

      {paying && (
        <PromptDialog
          title="Registrar Abono"
          label={paymentPrompt(paying)}
          initialValue={remainingText(paying)}
          confirmLabel="Registrar Abono"
          check={paymentHint}
          busy={busy}
          onConfirm={(text) => void pay(paying, text)}
          onCancel={() => setPaying(null)}
        />
      )}
    </div>
  );
}
