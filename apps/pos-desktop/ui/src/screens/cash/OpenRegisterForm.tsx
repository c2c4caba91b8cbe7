// "Apertura de Turno de Caja": the cash the drawer starts with, in dollars
// and bolivars. The screen opens the shift and reports a refusal.

import { useId, useState, type FormEvent } from 'react';
import { MoneyInput } from '../../components/MoneyInput';

interface OpenRegisterFormProps {
  busy: boolean;
  onOpen: (openingUsd: number, openingBs: number) => void;
}

export function OpenRegisterForm({ busy, onOpen }: OpenRegisterFormProps) {
  const id = useId();
  const [openingUsd, setOpeningUsd] = useState(0);
  const [openingBs, setOpeningBs] = useState(0);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onOpen(openingUsd, openingBs);
  };
  return (
    <section className="card cash-form" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Apertura de Turno de Caja</h2>
      <p className="muted">Ingrese el fondo inicial con el que arranca la gaveta (sencillo para vueltos).</p>
      <form onSubmit={submit}>
        <div className="form-grid">
          <label className="field">
            <span>Base Efectivo ($)</span>
            <MoneyInput value={openingUsd} onValueChange={setOpeningUsd} />
          </label>
          <label className="field">
            <span>Base Efectivo (Bs.)</span>
            <MoneyInput value={openingBs} onValueChange={setOpeningBs} />
          </label>
        </div>
        <button type="submit" className="btn btn-primary btn-block btn-large" disabled={busy}>
          Abrir Caja Ahora
        </button>
      </form>
    </section>
  );
}
