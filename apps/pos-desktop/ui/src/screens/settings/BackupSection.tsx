// "Respaldos Cifrados (.krva)": export the store as an encrypted package and
// restore one on a new PC (owner only). A restore replaces the store's data,
// so it asks first.

import { useState } from 'react';
import { exportEncryptedBackupData, getStoreSettings, importMigrationBackup } from '../../lib/commands';
import { useAction } from '../../components/useAction';
import { saveOrShareFile } from '../../lib/files';
import type { StoreSettingsDto } from '../../lib/types';

export const RESTORE_CONFIRMATION =
  '¿Seguro que desea restaurar este paquete .krva? Se reemplazarán los datos actuales de la tienda.';

interface BackupSectionProps {
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  /** A restore ends the session: the restored store has its own users and PINs. */
  onSessionEnded: () => void;
}

export const BACKUP_TARGET_PLACEHOLDER = 'Archivo o carpeta de destino (vacío = carpeta Descargas de tu dispositivo)';

export function BackupSection({ onSettingsUpdated, onSessionEnded }: BackupSectionProps) {
  // One flag for both buttons: an export and a restore never run together,
  // and a second click while one runs sends nothing.
  const action = useAction();
  const [running, setRunning] = useState<'export' | 'restore' | null>(null);
  const [target, setTarget] = useState('');
  const [restorePath, setRestorePath] = useState('');

  const exportBackup = async () => {
    const trimmed = target.trim();
    setRunning('export');
    await action.run(
      async () => {
        const result = await exportEncryptedBackupData(trimmed === '' ? null : trimmed);
        return saveOrShareFile(result.filename, result.base64_data, 'application/octet-stream', result.saved_path);
      },
      (notice) => notice,
    );
  };

  const restore = async () => {
    const path = restorePath.trim();
    if (!path || action.busy || !window.confirm(RESTORE_CONFIRMATION)) return;
    setRunning('restore');
    const message = await action.run(() => importMigrationBackup(path), (m) => m);
    if (message === undefined) return;
    await action.run(async () => onSettingsUpdated(await getStoreSettings()));
    // The restored store has its own users and PINs: whoever restored it
    // logs in again, also when the settings could not be read.
    onSessionEnded();
  };

  const busyWith = action.busy ? running : null;
  return (
    <section className="settings-section" aria-labelledby="settings-backup-title">
      <h2 id="settings-backup-title">Respaldos Cifrados (.krva) y Migración a Nueva PC</h2>
      <p className="muted">Exporte su inventario, ventas y clientes en un paquete cifrado portable.</p>
      <div className="stack">
        <input
          className="mono path-input"
          aria-label="Archivo o carpeta de destino"
          placeholder={BACKUP_TARGET_PLACEHOLDER}
          value={target}
          onChange={(e) => setTarget(e.target.value)}
        />
        <button
          type="button"
          className="btn btn-dark btn-block"
          disabled={action.busy}
          aria-busy={busyWith === 'export'}
          onClick={() => void exportBackup()}
        >
          {busyWith === 'export' ? 'Exportando respaldo...' : 'Exportar Respaldo Cifrado (.krva)'}
        </button>
        <input
          className="mono path-input"
          aria-label="Archivo .krva a restaurar"
          placeholder="Pegue ruta completa del archivo .krva a restaurar"
          value={restorePath}
          onChange={(e) => setRestorePath(e.target.value)}
        />
        <button
          type="button"
          className="btn btn-danger btn-block"
          disabled={action.busy || restorePath.trim() === ''}
          aria-busy={busyWith === 'restore'}
          onClick={() => void restore()}
        >
          {busyWith === 'restore' ? 'Restaurando datos...' : 'Importar Paquete de Migración (.krva)'}
        </button>
      </div>
    </section>
  );
}
