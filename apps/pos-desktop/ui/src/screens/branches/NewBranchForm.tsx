// The owner's form for a new branch. It only collects the three texts; the
// screen trims them, and the core gives the branch its code.

import { useId, type FormEvent } from 'react';

export interface NewBranchFields {
  name: string;
  city: string;
  address: string;
}

export const EMPTY_BRANCH_FIELDS: NewBranchFields = { name: '', city: '', address: '' };

interface NewBranchFormProps {
  fields: NewBranchFields;
  busy: boolean;
  onChange: (fields: NewBranchFields) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

export function NewBranchForm({ fields, busy, onChange, onCancel, onSubmit }: NewBranchFormProps) {
  const id = useId();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  const set = (patch: Partial<NewBranchFields>) => onChange({ ...fields, ...patch });
  return (
    <section className="panel branch-new" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Registrar Nueva Sucursal (Tienda Secundaria)</h2>
      <form className="branch-new-grid" onSubmit={submit}>
        <label className="field">
          <span>Nombre de la Sucursal *</span>
          <input
            required
            placeholder="Ej: Sucursal Centro"
            value={fields.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </label>
        <label className="field">
          <span>Ciudad / Zona</span>
          <input placeholder="Ej: Valencia" value={fields.city} onChange={(e) => set({ city: e.target.value })} />
        </label>
        <label className="field">
          <span>Dirección</span>
          <input
            placeholder="Av. Bolívar Local 12"
            value={fields.address}
            onChange={(e) => set({ address: e.target.value })}
          />
        </label>
        <div className="button-row branch-new-actions">
          <button type="button" className="btn btn-light" onClick={onCancel}>
            Cancelar
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            Crear Sucursal
          </button>
        </div>
      </form>
    </section>
  );
}
