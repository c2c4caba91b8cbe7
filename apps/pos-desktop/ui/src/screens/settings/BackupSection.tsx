// "Respaldos Cifrados (.krva)": export the store as an encrypted package and
// restore one on a new PC (owner only). A restore replaces the store's data,
// so it asks first.

import { useState } from 'react';
import { errorText, exportEncryptedBackupData, getStoreSettings, importMigrationBackup } from '../../lib/commands';
import { saveOrShareFile } from '../../lib/files';
import { useToast } from '../../lib/toast';
import type { StoreSettingsDto } from '../../lib/types';

export const RESTORE_CONFIRMATION =
  '¿Seguro que desea restaurar este paquete .krva? Se reemplazarán los datos actuales de la tienda.';

interface BackupSectionProps {
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  /** A restore ends the session: the restored store has its own users and PINs. */
  onSessionEnded: () => void;
}

export function BackupSection({ onSettingsUpdated, onSessionEnded }: BackupSectionProps) {
  const toast = useToast();
  const [folder, setFolder] = useState('');
  const [restorePath, setRestorePath] = useState('');

  const exportBackup = async () => {
    try {
      const trimmed = folder.trim();
      const result = await exportEncryptedBackupData(trimmed === '' ? null : trimmed);
      const notice = await saveOrShareFile(
        result.filename,
        result.base64_data,
        'application/octet-stream',
        result.saved_path,
      );
      toast.success(notice);
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const restore = async () => {
    const path = restorePath.trim();
    if (!path || !window.confirm(RESTORE_CONFIRMATION)) return;
    let message: string;
    try {
      message = await importMigrationBackup(path);
    } catch (e) {
      toast.error(errorText(e));
      return;
    }
    toast.success(message);
    try {
      onSettingsUpdated(await getStoreSettings());
    } catch (e) {
      toast.error(errorText(e));
    }
    // The restored store has its own users and PINs: whoever restored it
    // logs in again, also when the settings could not be read.
    onSessionEnded();
  };

  return (
    <section className="settings-section" aria-labelledby="settings-backup-title">
      <h2 id="settings-backup-title">Respaldos Cifrados (.krva) y Migración a Nueva PC</h2>
      <p className="muted">Exporte su inventario, ventas y clientes en un paquete cifrado portable.</p>
      <div className="stack">
        <input
          className="mono path-input"
          aria-label="Carpeta del respaldo"
          placeholder="Ruta opcional (vacío = carpeta Descargas de tu dispositivo)"
          value={folder}
          onChange={(e) => setFolder(e.target.value)}
        />
        <button type="button" className="btn btn-dark btn-block" onClick={() => void exportBackup()}>
          Exportar Respaldo Cifrado (.krva)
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
          disabled={restorePath.trim() === ''}
          onClick={() => void restore()}
        >
          Importar Paquete de Migración (.krva)
        </button>
      </div>
    </section>
  );
}
