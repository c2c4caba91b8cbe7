// The login's form to join this machine to a store that already syncs
// through a sync server (a secondary register or a phone).

import type { FormEvent } from 'react';
import { DEFAULT_SYNC_URL } from '../../lib/cloudDefaults';

export interface CloudJoinFields {
  cloudUrl: string;
  storeCode: string;
  syncToken: string;
  terminalName: string;
}

interface CloudJoinFormProps {
  fields: CloudJoinFields;
  busy: boolean;
  onChange: (fields: CloudJoinFields) => void;
  onSubmit: () => void;
  /** Closes the form without sending anything. */
  onCancel: () => void;
}

export function CloudJoinForm({ fields, busy, onChange, onSubmit, onCancel }: CloudJoinFormProps) {
  const set = (patch: Partial<CloudJoinFields>) => onChange({ ...fields, ...patch });
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  return (
    <form className="card cloud-join" onSubmit={submit}>
      <h2>Unir Caja o Teléfono por Nube Online</h2>
      <label className="field">
        <span>Servidor Nube</span>
        <input
          className="mono"
          required
          placeholder={DEFAULT_SYNC_URL}
          value={fields.cloudUrl}
          onChange={(e) => set({ cloudUrl: e.target.value })}
        />
      </label>
      <label className="field">
        <span>Código de Tienda</span>
        <input
          className="mono bold"
          required
          placeholder="Ej: STR-XXXXXX"
          value={fields.storeCode}
          onChange={(e) => set({ storeCode: e.target.value.toUpperCase() })}
        />
      </label>
      <label className="field">
        <span>Nombre de esta Caja</span>
        <input
          required
          placeholder="Ej: Caja #2"
          value={fields.terminalName}
          onChange={(e) => set({ terminalName: e.target.value })}
        />
      </label>
      <label className="field">
        <span>Token de Sincronización</span>
        <input
          className="mono"
          required
          placeholder="Token generado al activar la Nube"
          value={fields.syncToken}
          onChange={(e) => set({ syncToken: e.target.value })}
        />
      </label>
      <button type="submit" className="btn btn-primary btn-block" disabled={busy}>
        {busy ? 'Descargando Tienda...' : 'Conectar y Descargar Inventario'}
      </button>
      <button type="button" className="btn btn-light btn-block" disabled={busy} onClick={onCancel}>
        Cancelar
      </button>
    </form>
  );
}
