// "Cierre de Caja Ciego": the cashier declares only the physical cash
// counted, never seeing what the system expects. The other payment methods
// are recorded by the core and reviewed by the owner. What was typed stays
// after a refusal and is cleared once the closing is stored.

import { useId, useState, type FormEvent } from 'react';
import { MoneyInput } from '../../components/MoneyInput';
import type { ActiveRegisterDto } from '../../lib/types';

export interface BlindCloseFields {
  declaredUsd: number;
  declaredBs: number;
  notes: string;
}

interface BlindCloseFormProps {
  register: ActiveRegisterDto;
  busy: boolean;
  /** Resolves true when the closing was stored. */
  onClose: (fields: BlindCloseFields) => Promise<boolean>;
}

export function BlindCloseForm({ register, busy, onClose }: BlindCloseFormProps) {
  const id = useId();
  const [declaredUsd, setDeclaredUsd] = useState(0);
  const [declaredBs, setDeclaredBs] = useState(0);
  const [notes, setNotes] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (await onClose({ declaredUsd, declaredBs, notes })) {
      setDeclaredUsd(0);
      setDeclaredBs(0);
      setNotes('');
    }
  };
  return (
    <section className="card cash-form" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Cierre de Caja Ciego</h2>
      <p className="cash-shift-line">
        {`Caja #${register.id} abierta por ${register.opened_by_name} · ${register.sales_count} ventas registradas`}
      </p>
      <p className="muted">
        Cuente únicamente el efectivo físico en caja ($ y Bs.) sin ver el monto del sistema. Pago Móvil, Punto,
        Binance y Cashea quedan registrados automáticamente para revisión del dueño.
      </p>
      <form onSubmit={(e) => void submit(e)}>
        <div className="form-grid">
          <label className="field">
            <span>Efectivo físico ($)</span>
            <MoneyInput value={declaredUsd} onValueChange={setDeclaredUsd} />
          </label>
          <label className="field">
            <span>Efectivo físico (Bs.)</span>
            <MoneyInput value={declaredBs} onValueChange={setDeclaredBs} />
          </label>
          <textarea
            className="field-wide cash-notes"
            rows={2}
            aria-label="Observaciones del cierre"
            placeholder="Observaciones del cierre..."
            value={notes}
            onChange={(e) => setNotes(e.target.value)}
          />
        </div>
        <button type="submit" className="btn btn-dark btn-block btn-large" disabled={busy}>
          Cerrar Caja (Arqueo Ciego)
        </button>
      </form>
    </section>
  );
}
