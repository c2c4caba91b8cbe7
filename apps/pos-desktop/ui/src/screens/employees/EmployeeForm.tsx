// "Agregar Empleado / Vendedora": name, role, PIN for those who log in, and
// the commission. The form itself requires the name and, but for sellers, a
// PIN of at least 4 characters; the core checks both again.

import { useEffect, useId, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { selectOnFocus } from '../../lib/format';
import type { SaveUserInput } from '../../lib/types';
import {
  PIN_PATTERN,
  PIN_RULE_TEXT,
  STAFF_ROLES,
  commissionHint,
  needsPin,
  pinIsValid,
  readCommission,
  stepCommission,
  type NewStaffRole,
} from './staff';

interface EmployeeFormProps {
  error: string;
  saving: boolean;
  /** Resolves true when the employee was stored. */
  onSave: (input: SaveUserInput) => Promise<boolean>;
}

export function EmployeeForm({ error, saving, onSave }: EmployeeFormProps) {
  const id = useId();
  const [name, setName] = useState('');
  const [role, setRole] = useState<NewStaffRole>('seller');
  const [pin, setPin] = useState('');
  const [commission, setCommission] = useState('3');
  const commissionField = useRef<HTMLInputElement>(null);
  const pctHint = commissionHint(commission);
  const pinHint = needsPin(role) && pin !== '' && !pinIsValid(pin) ? PIN_RULE_TEXT : null;
  useEffect(() => {
    commissionField.current?.setCustomValidity(pctHint ?? '');
  }, [pctHint]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const stored = await onSave({
      id: null,
      full_name: name,
      role,
      pin: needsPin(role) ? pin : null,
      commission_pct: readCommission(commission),
      active: true,
    });
    // Role and commission stay for the next person of the same kind.
    if (stored) {
      setName('');
      setPin('');
    }
  };

  const arrows = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    setCommission((text) => stepCommission(text, e.key === 'ArrowUp' ? 1 : -1));
  };

  return (
    <section className="card staff-form" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`}>Agregar Empleado / Vendedora</h2>
      {error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      <form className="stack" onSubmit={(e) => void submit(e)}>
        <label className="field">
          <span>Nombre</span>
          <input required value={name} placeholder="Nombre completo" onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="field">
          <span>Rol</span>
          <select value={role} onChange={(e) => setRole(e.target.value as NewStaffRole)}>
            {STAFF_ROLES.map((r) => (
              <option key={r.value} value={r.value}>
                {r.label}
              </option>
            ))}
          </select>
        </label>
        {needsPin(role) && (
          <label className="field">
            <span>PIN</span>
            <input
              type="password"
              inputMode="numeric"
              autoComplete="new-password"
              required
              minLength={4}
              pattern={PIN_PATTERN}
              title={PIN_RULE_TEXT}
              aria-invalid={pinHint !== null}
              value={pin}
              placeholder="PIN de acceso (mín. 4 dígitos)"
              onChange={(e) => setPin(e.target.value)}
            />
            {pinHint !== null && <span className="field-hint field-hint-error">{pinHint}</span>}
          </label>
        )}
        <label className="field">
          <span>% Comisión por venta</span>
          <input
            type="text"
            inputMode="decimal"
            autoComplete="off"
            className="mono"
            ref={commissionField}
            aria-invalid={pctHint !== null}
            value={commission}
            onFocus={selectOnFocus}
            onKeyDown={arrows}
            onChange={(e) => setCommission(e.target.value)}
          />
          {pctHint !== null && (
            <span className="field-hint field-hint-error" role="alert">
              {pctHint}
            </span>
          )}
        </label>
        <button type="submit" className="btn btn-primary" disabled={saving}>
          Guardar Empleado
        </button>
      </form>
    </section>
  );
}
