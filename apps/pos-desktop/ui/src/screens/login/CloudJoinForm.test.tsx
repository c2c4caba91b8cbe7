// The login's join form, driven through the login screen that owns its
// submission: fields and defaults, the status read at load, the busy state,
// and what a join that works or fails leaves behind.
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_SYNC_URL } from '../../lib/cloudDefaults';
import { ToastProvider } from '../../lib/toast';
import type { CloudSyncStatusDto } from '../../lib/types';
import { deferred, installFakeCore, type Handler } from '../../test/fakeCore';
import { CLOUD_OFF, publicUser } from '../../test/fixtures';
import { LoginScreen } from './LoginScreen';

const JOINED: CloudSyncStatusDto = {
  ...CLOUD_OFF,
  enabled: true,
  cloud_url: 'http://127.0.0.1:8787',
  store_code: 'STR-AB12CD',
  terminal_name: 'Caja #2',
  last_pulled_seq: 31,
};

const LOCAL_USERS = [publicUser({ id: 1, full_name: 'Dueño / Administrador', role: 'owner', must_change_pin: true })];
const STORE_USERS = [
  publicUser({ id: 1, full_name: 'Dueño / Administrador', role: 'owner' }),
  publicUser({ id: 9, full_name: 'Ana Cajera', role: 'cashier' }),
];

function setup(handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({
    get_cloud_status: () => CLOUD_OFF,
    list_users_public: () => LOCAL_USERS,
    ...handlers,
  });
  render(
    <ToastProvider>
      <LoginScreen onLoggedIn={vi.fn()} />
    </ToastProvider>,
  );
  return { core, ui: userEvent.setup() };
}

const form = () => screen.getByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' }).closest('form') as HTMLElement;
const field = (label: string) => within(form()).getByLabelText(label) as HTMLInputElement;
const submit = () => within(form()).getByRole('button', { name: /Conectar y Descargar Inventario|Descargando Tienda\.\.\./ });
const cloudButton = () => screen.getByRole('button', { name: 'Nube' });

async function fillAndSend(ui: ReturnType<typeof userEvent.setup>, code: string, token: string) {
  await ui.type(field('Código de Tienda'), code);
  await ui.type(field('Token de Sincronización'), token);
  await ui.click(submit());
}

describe('the login join form', () => {
  it('"Nube" opens and closes it; its fields, placeholders and defaults', async () => {
    const { ui } = setup();
    await screen.findAllByRole('option');
    expect(cloudButton()).toHaveAttribute('title', 'Conectar Caja Secundaria o Teléfono a la Nube');
    expect(cloudButton()).not.toHaveClass('text-button-marked');
    await ui.click(cloudButton());
    expect(cloudButton()).toHaveClass('text-button-marked');
    const fields = [
      ['Servidor Nube', DEFAULT_SYNC_URL, DEFAULT_SYNC_URL],
      ['Código de Tienda', 'Ej: STR-XXXXXX', ''],
      ['Nombre de esta Caja', 'Ej: Caja #2', 'Caja #2'],
      ['Token de Sincronización', 'Token generado al activar la Nube', ''],
    ];
    for (const [label, placeholder, value] of fields) {
      expect(field(label)).toHaveAttribute('placeholder', placeholder);
      expect(field(label).value).toBe(value);
      expect(field(label)).toBeRequired();
    }
    await ui.click(cloudButton());
    expect(screen.queryByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' })).toBeNull();
  });

  it('"Cancelar" closes the form without sending anything; it waits while a join runs', async () => {
    const join = deferred<CloudSyncStatusDto>();
    const { core, ui } = setup({ join_cloud_store: () => join.promise });
    await screen.findAllByRole('option');
    await ui.click(cloudButton());
    await ui.type(field('Código de Tienda'), 'str-1');
    await ui.click(within(form()).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' })).toBeNull();
    expect(cloudButton()).not.toHaveClass('text-button-marked');
    expect(core.argsOf('join_cloud_store')).toEqual([]);
    expect(screen.queryAllByRole('status')).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();

    await ui.click(cloudButton());
    await ui.type(field('Token de Sincronización'), 'tok');
    await ui.click(submit());
    expect(within(form()).getByRole('button', { name: 'Cancelar' })).toBeDisabled();
    await act(async () => join.reject('Token inválido.'));
    expect(within(form()).getByRole('button', { name: 'Cancelar' })).toBeEnabled();
  });

  it('a machine already in a store: the fields come from its status and "Nube" is marked while closed', async () => {
    const { ui } = setup({ get_cloud_status: () => ({ ...JOINED, store_code: 'str-ab12cd', terminal_name: 'Caja Norte' }) });
    await screen.findAllByRole('option');
    expect(cloudButton()).toHaveClass('text-button-marked');
    await ui.click(cloudButton());
    expect(field('Servidor Nube').value).toBe('http://127.0.0.1:8787');
    expect(field('Código de Tienda').value).toBe('STR-AB12CD');
    expect(field('Nombre de esta Caja').value).toBe('Caja Norte');
    expect(field('Token de Sincronización').value).toBe('');
  });

  it('while the store downloads the button waits and so does the package import', async () => {
    const join = deferred<CloudSyncStatusDto>();
    let users = LOCAL_USERS;
    let status = CLOUD_OFF;
    const { core, ui } = setup({
      get_cloud_status: () => status,
      join_cloud_store: () => join.promise,
      list_users_public: () => users,
    });
    await screen.findAllByRole('option');
    await ui.click(cloudButton());
    await fillAndSend(ui, 'str-ab12cd', 'tok');
    expect(submit()).toHaveTextContent('Descargando Tienda...');
    expect(submit()).toBeDisabled();
    expect(screen.getByRole('button', { name: '.cbxsync' })).toBeDisabled();
    await ui.click(submit());
    expect(core.argsOf('join_cloud_store')).toHaveLength(1);

    users = STORE_USERS;
    status = JOINED;
    await act(async () => join.resolve(JOINED));
    expect(await screen.findByText('Tienda "STR-AB12CD" vinculada en la Nube')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' })).toBeNull();
    await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(2));
    expect(screen.getAllByRole('option')[0]).toHaveAttribute('aria-selected', 'true');
    expect(screen.queryByText(/Primer ingreso/)).toBeNull();
    expect(cloudButton()).toHaveClass('text-button-marked');
  });

  it.each([
    ['Complete URL de la nube, Código de Tienda y Token de Sincronización.'],
    ['Código de Tienda o Token incorrecto.'],
  ])('a failed join shows "%s" in the red box and keeps the form as typed', async (message) => {
    const { ui } = setup({
      join_cloud_store: () => {
        throw message;
      },
    });
    await screen.findAllByRole('option');
    await ui.click(cloudButton());
    await fillAndSend(ui, 'str-zz', 'mal');
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(field('Código de Tienda').value).toBe('STR-ZZ');
    expect(field('Token de Sincronización').value).toBe('mal');
    expect(submit()).toHaveTextContent('Conectar y Descargar Inventario');
    expect(submit()).toBeEnabled();
    expect(screen.queryAllByRole('status')).toEqual([]);
  });

  it('a machine whose user list cannot be loaded joins from the form that opened by itself', async () => {
    let joined = false;
    const { core, ui } = setup({
      list_users_public: () => {
        if (!joined) throw 'No se pudo conectar con la Caja Principal.';
        return STORE_USERS;
      },
      join_cloud_store: () => {
        joined = true;
        return JOINED;
      },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('No se pudo conectar con la Caja Principal.');
    await fillAndSend(ui, 'STR-AB12CD', 'tok');
    await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(2));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(core.argsOf('get_cloud_status')).toHaveLength(2);
  });
});
