import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import { installFakeCore, type Handler } from '../../test/fakeCore';
import { SETTINGS } from '../../test/fixtures';
import { BackupSection, RESTORE_CONFIRMATION } from './BackupSection';

const RESTORED = { ...SETTINGS, store_name: 'Tienda Restaurada' };

function open(handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({
    export_encrypted_backup_data: () => ({
      filename: 'carbunex_respaldo_20260305_120000.krva',
      saved_path: '/srv/respaldos/carbunex_respaldo_20260305_120000.krva',
      base64_data: 'QUJD',
    }),
    import_migration_backup: () => 'Datos migrados correctamente.',
    get_store_settings: () => RESTORED,
    ...handlers,
  });
  const onSettingsUpdated = vi.fn();
  const onSessionEnded = vi.fn();
  render(
    <ToastProvider>
      <BackupSection onSettingsUpdated={onSettingsUpdated} onSessionEnded={onSessionEnded} />
    </ToastProvider>,
  );
  return { core, onSettingsUpdated, onSessionEnded, ui: userEvent.setup() };
}

const toastWith = (text: string) => screen.findByText(text, { selector: '.toast-text' });

describe('BackupSection', () => {
  it('shows its title, text and placeholders', () => {
    open();
    expect(screen.getByRole('region', { name: 'Respaldos Cifrados (.krva) y Migración a Nueva PC' })).toBeInTheDocument();
    expect(screen.getByText('Exporte su inventario, ventas y clientes en un paquete cifrado portable.')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Archivo o carpeta de destino (vacío = carpeta Descargas de tu dispositivo)')).toBeInTheDocument();
    expect(screen.getByLabelText('Archivo o carpeta de destino')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Pegue ruta completa del archivo .krva a restaurar')).toBeInTheDocument();
  });

  it.each([
    ['an empty folder', '', null],
    ['a folder of blanks', '   ', null],
    ['a folder with blanks around it', '  /srv/respaldos ', '/srv/respaldos'],
  ])('%s is sent as %j and the saved file is named', async (_, typed, sent) => {
    const { core, ui } = open();
    if (typed) await ui.type(screen.getByLabelText('Archivo o carpeta de destino'), typed);
    await ui.click(screen.getByRole('button', { name: 'Exportar Respaldo Cifrado (.krva)' }));
    await toastWith('Descargado en Descargas: /srv/respaldos/carbunex_respaldo_20260305_120000.krva');
    expect(core.argsOf('export_encrypted_backup_data')).toEqual([{ destinationPath: sent }]);
  });

  it('a confirmed restore sends the trimmed path, hands the restored settings on, tells the core message and ends the session', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { core, onSettingsUpdated, onSessionEnded, ui } = open();
    await ui.type(screen.getByLabelText('Archivo .krva a restaurar'), '  /srv/respaldos/r.krva  ');
    await ui.click(screen.getByRole('button', { name: 'Importar Paquete de Migración (.krva)' }));
    await toastWith('Datos migrados correctamente.');
    expect(confirm).toHaveBeenCalledWith(RESTORE_CONFIRMATION);
    expect(core.argsOf('import_migration_backup')).toEqual([{ sourcePath: '/srv/respaldos/r.krva' }]);
    expect(onSettingsUpdated).toHaveBeenCalledWith(RESTORED);
    expect(onSessionEnded).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the restore', { import_migration_backup: () => { throw 'El archivo .krva indicado no existe.'; } }, 'El archivo .krva indicado no existe.', false],
    // The restore itself happened: its session is over all the same.
    ['the settings read after it', { get_store_settings: () => { throw 'BD ocupada'; } }, 'BD ocupada', true],
  ] as [string, Record<string, Handler>, string, boolean][])('a failure of %s is an error notice and hands no settings on', async (_, handlers, message, ended) => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { onSettingsUpdated, onSessionEnded, ui } = open(handlers);
    await ui.type(screen.getByLabelText('Archivo .krva a restaurar'), '/srv/r.krva');
    await ui.click(screen.getByRole('button', { name: 'Importar Paquete de Migración (.krva)' }));
    const toast = await toastWith(message);
    expect(toast.closest('.toast')).toHaveClass('toast-error');
    await waitFor(() => expect(onSettingsUpdated).not.toHaveBeenCalled());
    expect(onSessionEnded).toHaveBeenCalledTimes(ended ? 1 : 0);
  });

  it.each([
    ['export', 'export_encrypted_backup_data', 'Exportar Respaldo Cifrado (.krva)', 'Exportando respaldo...'],
    ['restore', 'import_migration_backup', 'Importar Paquete de Migración (.krva)', 'Restaurando datos...'],
  ])('while the %s runs both buttons are busy and a second click sends nothing', async (_, command, label, busyLabel) => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    let finish: (value: unknown) => void = () => {};
    const pending = new Promise((resolve) => {
      finish = resolve;
    });
    const { core, ui } = open({ [command]: () => pending });
    await ui.type(screen.getByLabelText('Archivo .krva a restaurar'), '/srv/r.krva');
    await ui.click(screen.getByRole('button', { name: label }));
    const busy = await screen.findByRole('button', { name: busyLabel });
    expect(busy).toBeDisabled();
    expect(busy).toHaveAttribute('aria-busy', 'true');
    const buttons = screen.getAllByRole('button');
    expect(buttons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await ui.click(busy);
    expect(core.argsOf(command)).toHaveLength(1);
    finish(
      command === 'import_migration_backup'
        ? 'Datos migrados correctamente.'
        : { filename: 'r.krva', saved_path: '/srv/r.krva', base64_data: 'QUJD' },
    );
    expect(await screen.findByRole('button', { name: label })).toBeEnabled();
  });

  it('a refused export is an error notice', async () => {
    const { ui } = open({
      export_encrypted_backup_data: () => {
        throw 'El respaldo de la tienda debe realizarse desde la Caja Principal (Servidor).';
      },
    });
    await ui.click(screen.getByRole('button', { name: 'Exportar Respaldo Cifrado (.krva)' }));
    const toast = await toastWith('El respaldo de la tienda debe realizarse desde la Caja Principal (Servidor).');
    expect(toast.closest('.toast')).toHaveClass('toast-error');
  });
});
