import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type { ActiveUser, StoreSettingsDto } from '../../lib/types';
import { NOT_AVAILABLE, installFakeCore, type Handler } from '../../test/fakeCore';
import { CASHIER, CLOUD_OFF, NETWORK_STANDALONE, OWNER, SETTINGS } from '../../test/fixtures';
import { SettingsScreen } from './SettingsScreen';

// Holds the settings like the shell does, so the screen follows its updates.
function ShellLike({ user, onSettings }: { user: ActiveUser; onSettings: (s: StoreSettingsDto) => void }) {
  const [settings, setSettings] = useState(SETTINGS);
  return (
    <SettingsScreen
      user={user}
      settings={settings}
      onSettingsUpdated={(s) => {
        onSettings(s);
        setSettings(s);
      }}
      onCloudUpdated={() => undefined}
      onUserUpdated={() => undefined}
      onSessionEnded={() => undefined}
    />
  );
}

function open(user: ActiveUser, handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({
    list_windows_printers: () => [{ name: 'EPSON TM-T20', is_default: true }],
    get_cloud_status: () => CLOUD_OFF,
    get_network_status: () => NETWORK_STANDALONE,
    ...handlers,
  });
  const onSettings = vi.fn();
  render(
    <ToastProvider>
      <ShellLike user={user} onSettings={onSettings} />
    </ToastProvider>,
  );
  return { core, onSettings, ui: userEvent.setup() };
}

const section = (title: string) => screen.getByRole('region', { name: title });
const storeSection = () => section('Datos de la Tienda y Reglas de Cobro');

describe('SettingsScreen', () => {
  it.each([
    ['owner', OWNER, ['Tasa BCV del Día', 'Datos de la Tienda y Reglas de Cobro', 'Nube Online y Multi-Caja (Base Local Offline-First)', 'Red Multi-Caja', 'Respaldos Cifrados (.krva) y Migración a Nueva PC', 'Cambiar PIN de Acceso']],
    ['supervisor', { ...OWNER, role: 'supervisor' as const }, ['Tasa BCV del Día', 'Datos de la Tienda y Reglas de Cobro', 'Nube Online y Multi-Caja (Base Local Offline-First)', 'Red Multi-Caja', 'Cambiar PIN de Acceso']],
    ['cashier', CASHIER, ['Tasa BCV del Día', 'Cambiar PIN de Acceso']],
  ])('shows the %s its sections', async (_, user, titles) => {
    open(user);
    await screen.findByRole('heading', { name: 'Tasa BCV del Día' });
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(titles);
  });

  const USERS: Record<string, ActiveUser> = { owner: OWNER, supervisor: { ...OWNER, role: 'supervisor' } };
  it.each([
    ['Activar Nube (PC Principal)', 'owner', 'off', true],
    ['Activar Nube (PC Principal)', 'supervisor', 'off', false],
    ['Desactivar Sync', 'owner', 'on', true],
    ['Desactivar Sync', 'supervisor', 'on', false],
    ['Sincronizar Ahora', 'supervisor', 'on', true],
    ['Probar Conexión', 'supervisor', 'on', false], // no set-up block once enabled
  ])('"%s" for the %s with cloud sync %s: shown %s', async (button, role, cloud, shown) => {
    const status = cloud === 'on' ? { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD' } : CLOUD_OFF;
    open(USERS[role], { get_cloud_status: () => status });
    await waitFor(() => expect(screen.queryByText(/ACTIVO|Solo Local/)).not.toBeNull());
    expect(screen.queryByRole('button', { name: button }) !== null).toBe(shown);
  });

  it('a typed rate moves the form at once; saving it stores only the rate and keeps the other edits unsaved', async () => {
    const { core, onSettings, ui } = open(OWNER, { set_bcv_rate_manual: (a) => a.rate });
    const name = within(await screen.findByRole('region', { name: 'Datos de la Tienda y Reglas de Cobro' })).getByLabelText('Nombre de la Tienda');
    await ui.clear(name);
    await ui.type(name, 'Nombre sin guardar');

    const rate = within(section('Tasa BCV del Día')).getByLabelText('Tasa (Bs./$)');
    await ui.clear(rate);
    await ui.type(rate, '36,5');
    expect(within(storeSection()).getByLabelText('Tasa BCV del Día (Bs./USD)')).toHaveValue('36,50');

    await ui.click(screen.getByRole('button', { name: 'Guardar Tasa' }));
    expect(await screen.findByText('Tasa BCV guardada: Bs. 36,50')).toBeInTheDocument();
    // the stored rate comes back in the amount form, not as "36.5"
    expect(rate).toHaveValue('36,50');
    expect(core.argsOf('set_bcv_rate_manual')).toEqual([{ rate: 36.5 }]);
    expect(core.argsOf('update_store_settings')).toEqual([]);
    // the shell receives its own settings with the new rate, not the unsaved name
    expect(onSettings).toHaveBeenCalledWith({ ...SETTINGS, bcv_rate: 36.5 });
    // and the edit is still in the form, ready to be saved or dropped
    expect(name).toHaveValue('Nombre sin guardar');
  });

  it('"Guardar Cambios" sends the whole record, hidden fields unchanged, and hands the stored one to the shell', async () => {
    const stored = { ...SETTINGS, store_name: 'Nueva', enable_cashea: true, updated_at: '2025-03-07T10:00:00Z' };
    const { core, onSettings, ui } = open(OWNER, { update_store_settings: () => stored });
    const form = await screen.findByRole('region', { name: 'Datos de la Tienda y Reglas de Cobro' });
    await ui.clear(within(form).getByLabelText('Nombre de la Tienda'));
    await ui.type(within(form).getByLabelText('Nombre de la Tienda'), 'Nueva');
    await ui.click(within(form).getByRole('switch', { name: /Aceptar Cashea en Tienda/ }));
    await ui.selectOptions(within(form).getByLabelText('Ancho de Papel'), '58');
    await ui.click(within(form).getByRole('button', { name: 'Guardar Cambios' }));

    expect(await screen.findByText('Configuración guardada')).toBeInTheDocument();
    expect(core.argsOf('update_store_settings')).toEqual([
      { input: { ...SETTINGS, store_name: 'Nueva', enable_cashea: true, paper_width_mm: 58 } },
    ]);
    expect(onSettings).toHaveBeenCalledWith(stored);
  });

  it('"Probar" waits for a printer name; "Ver PDF" does not', async () => {
    const { ui } = open(OWNER);
    const form = await screen.findByRole('region', { name: 'Datos de la Tienda y Reglas de Cobro' });
    expect(within(form).getByRole('button', { name: 'Probar' })).toBeDisabled();
    expect(within(form).getByRole('button', { name: 'Ver PDF' })).toBeEnabled();
    await ui.type(within(form).getByLabelText(/Impresora Térmica/), 'EPSON TM-T20');
    expect(within(form).getByRole('button', { name: 'Probar' })).toBeEnabled();
  });

  const cloudOn = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD', branch_hub_enabled: true, branch_hub_code: 'STR-HQ0001' };

  it.each([
    ['Guardar Cambios', {}],
    ['Ver PDF', {}],
    ['Exportar Respaldo Cifrado (.krva)', {}],
    ['Desactivar Sync', { get_cloud_status: () => cloudOn }],
    ['Desvincular Matriz', { get_cloud_status: () => cloudOn }],
    ['Sincronizar Ahora', { get_cloud_status: () => cloudOn }],
    ['Sincronizar (Internet)', {}],
  ] as [string, Record<string, Handler>][])('a failed "%s" shows the core message as an error toast', async (button, handlers) => {
    const { ui } = open(OWNER, handlers);
    const target = await screen.findByRole('button', { name: button });
    await ui.click(target);
    // Switching sync off is asked first.
    if (button === 'Desactivar Sync') await ui.click(screen.getByRole('button', { name: 'Sí, desactivar' }));
    const toast = await screen.findByRole('status');
    expect(toast).toHaveTextContent(NOT_AVAILABLE);
    expect(toast).toHaveClass('toast-error');
    expect(screen.getByRole('button', { name: button })).toBeEnabled(); // busy flags cleared
  });

  it('the backup sends null for an empty folder and a cancelled restore sends nothing', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { core, ui } = open(OWNER, {
      export_encrypted_backup_data: () => ({ filename: 'r.krva', saved_path: '/home/u/Descargas/r.krva', base64_data: 'QUJD' }),
    });
    await ui.click(await screen.findByRole('button', { name: 'Exportar Respaldo Cifrado (.krva)' }));
    expect(await screen.findByText('Descargado en Descargas: /home/u/Descargas/r.krva')).toBeInTheDocument();
    expect(core.argsOf('export_encrypted_backup_data')).toEqual([{ destinationPath: null }]);

    const restore = screen.getByRole('button', { name: 'Importar Paquete de Migración (.krva)' });
    expect(restore).toBeDisabled();
    await ui.type(screen.getByLabelText('Archivo .krva a restaurar'), ' /tmp/a.krva ');
    await ui.click(restore);
    expect(confirm).toHaveBeenCalledWith(
      '¿Seguro que desea restaurar este paquete .krva? Se reemplazarán los datos actuales de la tienda.',
    );
    expect(core.argsOf('import_migration_backup')).toEqual([]);
  });

  it('an emptied head-office URL shows the server URL, which is what "Conectar" sends', async () => {
    const { core, ui } = open(OWNER, { connect_branch_cloud: () => ({ ...CLOUD_OFF, branch_hub_enabled: true }) });
    const server = await screen.findByLabelText('URL Servidor Nube (Cloudflare HTTPS)');
    await ui.clear(server);
    await ui.type(server, 'https://matriz.example.test');
    const hubUrl = screen.getByLabelText('URL Nube de la Matriz');
    await ui.clear(hubUrl);
    expect(hubUrl).toHaveValue('https://matriz.example.test');
    expect(screen.getByRole('button', { name: 'Conectar' })).toBeDisabled();
    await ui.type(screen.getByLabelText('Código Matriz'), 'str-hq0001');
    await ui.type(screen.getByLabelText('Token Matriz'), 'tk');
    await ui.click(screen.getByRole('button', { name: 'Conectar' }));
    await waitFor(() =>
      expect(core.argsOf('connect_branch_cloud')).toEqual([
        { input: { cloud_url: 'https://matriz.example.test', hub_store_code: 'STR-HQ0001', hub_sync_token: 'tk' } },
      ]),
    );
    expect(await screen.findByText('Sucursal conectada a PC Principal por Nube')).toBeInTheDocument();
  });

  it('the PIN form trims both PINs and empties itself after the change', async () => {
    const { core, ui } = open(CASHIER, { change_my_pin: () => CASHIER });
    const pinSection = await screen.findByRole('region', { name: 'Cambiar PIN de Acceso' });
    await ui.type(within(pinSection).getByLabelText('PIN actual'), ' 1111 ');
    await ui.type(within(pinSection).getByLabelText('Nuevo PIN'), '2222 ');
    await ui.click(within(pinSection).getByRole('button', { name: 'Actualizar PIN' }));
    expect(await screen.findByText('PIN actualizado')).toBeInTheDocument();
    expect(core.argsOf('change_my_pin')).toEqual([{ currentPin: '1111', newPin: '2222' }]);
    expect(within(pinSection).getByLabelText('PIN actual')).toHaveValue('');
  });
});
