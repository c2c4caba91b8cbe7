import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_SYNC_URL } from '../../lib/cloudDefaults';
import { ToastProvider } from '../../lib/toast';
import type { ActiveUser, CloudSyncStatusDto } from '../../lib/types';
import { deferred, installFakeCore, type Handler } from '../../test/fakeCore';
import { CLOUD_OFF, OWNER } from '../../test/fixtures';
import { CloudSection } from './CloudSection';

const SUPERVISOR: ActiveUser = { ...OWNER, id: 2, full_name: 'Sofía Supervisora', role: 'supervisor' };

const CLOUD_ON: CloudSyncStatusDto = {
  ...CLOUD_OFF,
  enabled: true,
  cloud_url: 'http://127.0.0.1:8787',
  store_code: 'STR-AB12CD',
  terminal_name: 'Caja #1',
  last_pulled_seq: 12,
  pending_outbox_count: 3,
  last_sync_at: '2026-03-01T10:15:42.123+00:00',
};

const LINKED: CloudSyncStatusDto = {
  ...CLOUD_OFF,
  branch_hub_enabled: true,
  branch_hub_url: 'https://matriz.example.test',
  branch_hub_code: 'STR-MATRIZ',
  branch_last_sync_at: '2026-03-02T08:00:09Z',
};

function open(handlers: Record<string, Handler> = {}, user: ActiveUser = OWNER) {
  const core = installFakeCore({ get_cloud_status: () => CLOUD_OFF, ...handlers });
  const onCloudUpdated = vi.fn();
  render(
    <ToastProvider>
      <CloudSection user={user} onCloudUpdated={onCloudUpdated} />
    </ToastProvider>,
  );
  return { core, onCloudUpdated, ui: userEvent.setup() };
}

const region = () => screen.getByRole('region', { name: 'Nube Online y Multi-Caja (Base Local Offline-First)' });
const inRegion = () => within(region());
const button = (name: string) => inRegion().getByRole('button', { name });
const serverUrl = () => inRegion().getByLabelText('URL Servidor Nube (Cloudflare HTTPS)') as HTMLInputElement;
const terminalName = () => inRegion().getByLabelText('Nombre de esta Terminal') as HTMLInputElement;
const hubUrl = () => inRegion().getByLabelText('URL Nube de la Matriz') as HTMLInputElement;
const hubCode = () => inRegion().getByLabelText('Código Matriz') as HTMLInputElement;
const hubToken = () => inRegion().getByLabelText('Token Matriz') as HTMLInputElement;
const toast = (text: string) => screen.findByText(text, { selector: '.toast-text' });
const noToasts = () => expect(screen.queryAllByRole('status')).toEqual([]);
const loaded = () => screen.findByText(/^(ACTIVO · |Solo Local \(Sin enlace\))/);

describe('CloudSection: reading the status when it opens', () => {
  it.each([
    ['a new store', CLOUD_OFF, DEFAULT_SYNC_URL, 'Caja #1', DEFAULT_SYNC_URL, ''],
    [
      'an https server, which is also the head office',
      { ...CLOUD_OFF, cloud_url: 'https://nube.example.test', terminal_name: 'Caja Norte' },
      'https://nube.example.test',
      'Caja Norte',
      'https://nube.example.test',
      '',
    ],
    [
      'a plain http server, which is not offered as the head office',
      { ...CLOUD_OFF, cloud_url: 'http://192.168.1.20:8787' },
      'http://192.168.1.20:8787',
      'Caja #1',
      DEFAULT_SYNC_URL,
      '',
    ],
    [
      'a stored head office, which wins over the server',
      { ...CLOUD_OFF, cloud_url: 'https://nube.example.test', branch_hub_url: 'https://matriz.example.test', branch_hub_code: 'STR-MATRIZ' },
      'https://nube.example.test',
      'Caja #1',
      'https://matriz.example.test',
      'STR-MATRIZ',
    ],
  ])('%s', async (_, status, url, terminal, hub, code) => {
    open({ get_cloud_status: () => status });
    expect(await screen.findByText('Solo Local (Sin enlace)')).toHaveClass('badge-grey');
    expect(serverUrl().value).toBe(url);
    expect(terminalName().value).toBe(terminal);
    expect(hubUrl().value).toBe(hub);
    expect(hubCode().value).toBe(code);
  });

  it('a status that cannot be read is silent: no badge, the defaults stay', async () => {
    const { core } = open({
      get_cloud_status: () => {
        throw 'BD ocupada';
      },
    });
    await waitFor(() => expect(core.argsOf('get_cloud_status')).toHaveLength(1));
    await act(async () => undefined);
    expect(inRegion().queryByText(/ACTIVO|Solo Local/)).toBeNull();
    expect(serverUrl().value).toBe(DEFAULT_SYNC_URL);
    noToasts();
  });

  it('an enabled store shows its badge, the four tiles and the server line; a linked branch its own badge', async () => {
    open({ get_cloud_status: () => ({ ...CLOUD_ON, branch_hub_enabled: true, branch_hub_code: 'STR-MATRIZ' }) });
    expect(await screen.findByText('ACTIVO · STR-AB12CD')).toHaveClass('badge-sky');
    expect(inRegion().getByText('SUCURSAL -> STR-MATRIZ')).toHaveClass('badge-emerald');
    const tiles = [...region().querySelectorAll('.tile')].map((t) => [
      t.querySelector('.tile-label')?.textContent,
      t.querySelector('.tile-value')?.textContent,
    ]);
    expect(tiles).toEqual([
      ['Código Tienda', 'STR-AB12CD'],
      ['Esta Terminal', 'Caja #1'],
      ['Pendientes por Enviar', '3 mov.'],
      ['Última Secuencia', '#12'],
    ]);
    expect(inRegion().getByText('Servidor: http://127.0.0.1:8787 · Última sync: 01/03/2026 06:15')).toBeInTheDocument();
    expect(inRegion().queryByText('Opción 1 · Servidor en la Nube (Internet · Sin cuentas)')).toBeNull();
  });

  it('without a last sync the server line ends with the address', async () => {
    open({ get_cloud_status: () => ({ ...CLOUD_ON, last_sync_at: null }) });
    expect(await inRegion().findByText('Servidor: http://127.0.0.1:8787')).toBeInTheDocument();
  });
});

describe('CloudSection: setting up', () => {
  it('the owner provisions the store: the result box with code and token, the status handed to the shell', async () => {
    const provisioned = { ...CLOUD_ON, cloud_url: 'http://192.168.1.20:8787', terminal_name: 'Caja Principal', pending_outbox_count: 0, last_pulled_seq: 40 };
    const { core, onCloudUpdated, ui } = open({
      provision_cloud_store: () => ({ status: provisioned, store_code: 'STR-AB12CD', sync_token: 'tok-9f8e7d6c5b4a3f2e1d0c' }),
    });
    await loaded();
    await ui.clear(serverUrl());
    await ui.type(serverUrl(), 'http://192.168.1.20:8787');
    await ui.clear(terminalName());
    await ui.type(terminalName(), 'Caja Principal');
    await ui.click(button('Activar Nube (PC Principal)'));

    expect(await toast('Nube activada. Guarda el Código y Token.')).toBeInTheDocument();
    expect(core.argsOf('provision_cloud_store')).toEqual([{ cloudUrl: 'http://192.168.1.20:8787', terminalName: 'Caja Principal' }]);
    expect(onCloudUpdated).toHaveBeenCalledWith(provisioned);
    const box = within(region().querySelector('.provision-box') as HTMLElement);
    expect(box.getByText('Tienda sincronizada. Anote estos 2 datos para conectar otro dispositivo:')).toBeInTheDocument();
    expect(box.getByText('CÓDIGO DE TIENDA').nextSibling).toHaveTextContent('STR-AB12CD');
    expect(box.getByText('TOKEN DE SINCRONIZACIÓN').nextSibling).toHaveTextContent('tok-9f8e7d6c5b4a3f2e1d0c');
    expect(inRegion().getByText('ACTIVO · STR-AB12CD')).toBeInTheDocument();
    expect(inRegion().getByText('#40')).toBeInTheDocument();

    const [copyCode, copyToken] = box.getAllByRole('button', { name: 'Copiar' });
    await ui.click(copyCode);
    expect(await toast('Código copiado')).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe('STR-AB12CD');
    await ui.click(copyToken);
    expect(await toast('Token copiado')).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe('tok-9f8e7d6c5b4a3f2e1d0c');
  });

  it('a blank server URL holds back testing and provisioning, not the join button', async () => {
    const { ui } = open();
    await loaded();
    await ui.clear(serverUrl());
    await ui.type(serverUrl(), '   ');
    expect(button('Probar Conexión')).toBeDisabled();
    expect(button('Activar Nube (PC Principal)')).toBeDisabled();
    expect(button('Unir Caja o Teléfono a esta Nube')).toBeEnabled();
  });

  it('the supervisor has no provisioning button and still tests the connection', async () => {
    const { core, ui } = open({ test_cloud_connection: () => 'Servidor Nube en línea (http://127.0.0.1:8787)' }, SUPERVISOR);
    await loaded();
    expect(inRegion().queryByRole('button', { name: 'Activar Nube (PC Principal)' })).toBeNull();
    await ui.click(button('Probar Conexión'));
    expect(await toast('Servidor Nube en línea (http://127.0.0.1:8787)')).toBeInTheDocument();
    expect(core.argsOf('test_cloud_connection')).toEqual([{ cloudUrl: DEFAULT_SYNC_URL }]);
  });

  it('joins in two clicks: the first opens the join fields, the second sends the record as typed with the code upper-cased', async () => {
    const joined = { ...CLOUD_ON, terminal_name: 'Caja Norte' };
    const { core, onCloudUpdated, ui } = open({ join_cloud_store: () => joined });
    await loaded();
    await ui.click(button('Unir Caja o Teléfono a esta Nube'));
    expect(core.argsOf('join_cloud_store')).toEqual([]);
    expect(inRegion().queryByRole('button', { name: 'Activar Nube (PC Principal)' })).toBeNull();
    await ui.clear(terminalName());
    await ui.type(terminalName(), 'Caja Norte');
    const code = inRegion().getByLabelText('Código Tienda (STR-XXXXXX)') as HTMLInputElement;
    await ui.type(code, 'str-ab12cd');
    expect(code.value).toBe('STR-AB12CD');
    await ui.type(inRegion().getByLabelText('Token de sincronización'), ' tok en ');
    await ui.click(button('Confirmar Unión por Nube'));

    expect(await toast('Equipo unido a la Nube correctamente')).toBeInTheDocument();
    expect(core.argsOf('join_cloud_store')).toEqual([
      { input: { cloud_url: DEFAULT_SYNC_URL, store_code: 'STR-AB12CD', sync_token: ' tok en ', terminal_name: 'Caja Norte' } },
    ]);
    expect(onCloudUpdated).toHaveBeenCalledWith(joined);
    expect(inRegion().getByText('ACTIVO · STR-AB12CD')).toBeInTheDocument();
    expect(inRegion().queryByLabelText('Código Tienda (STR-XXXXXX)')).toBeNull();
  });

  it.each([
    ['Probar Conexión', 'test_cloud_connection', 'No se pudo contactar el servidor Nube http://127.0.0.1:8787'],
    ['Activar Nube (PC Principal)', 'provision_cloud_store', 'Permiso denegado: su rol actual no tiene autorización para esta acción.'],
  ])('a failed "%s" shows the core message and changes nothing', async (name, cmd, message) => {
    const { onCloudUpdated, ui } = open({
      [cmd]: () => {
        throw message;
      },
    });
    await loaded();
    await ui.click(button(name));
    if (name === 'Desactivar Sync') await ui.click(screen.getByRole('button', { name: 'Sí, desactivar' }));
    expect((await toast(message)).closest('.toast')).toHaveClass('toast-error');
    expect(onCloudUpdated).not.toHaveBeenCalled();
    expect(inRegion().getByText('Solo Local (Sin enlace)')).toBeInTheDocument();
    expect(region().querySelector('.provision-box')).toBeNull();
    expect(button(name)).toBeEnabled();
  });

  it('a failed join keeps the join fields open with what was typed', async () => {
    const message = 'Complete URL de la nube, Código de Tienda y Token de Sincronización.';
    const { ui } = open({
      join_cloud_store: () => {
        throw message;
      },
    });
    await loaded();
    await ui.click(button('Unir Caja o Teléfono a esta Nube'));
    await ui.type(inRegion().getByLabelText('Código Tienda (STR-XXXXXX)'), 'str-1');
    await ui.click(button('Confirmar Unión por Nube'));
    expect((await toast(message)).closest('.toast')).toHaveClass('toast-error');
    expect((inRegion().getByLabelText('Código Tienda (STR-XXXXXX)') as HTMLInputElement).value).toBe('STR-1');
    expect(button('Confirmar Unión por Nube')).toBeEnabled();
  });
});

describe('CloudSection: an enabled store', () => {
  it('one command at a time: every button waits while a sync runs, which then reports its sequence', async () => {
    const round = deferred<CloudSyncStatusDto>();
    const { onCloudUpdated, ui } = open({
      get_cloud_status: () => ({ ...CLOUD_ON, branch_hub_enabled: true, branch_hub_code: 'STR-MATRIZ', branch_hub_url: 'https://m' }),
      sync_cloud_now: () => round.promise,
    });
    await screen.findByText('ACTIVO · STR-AB12CD');
    await ui.click(button('Sincronizar Ahora'));
    const buttons = inRegion().getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(['Sincronizando...', 'Desactivar Sync', 'Enviar a Matriz Ahora', 'Desvincular Matriz']);
    for (const b of buttons) expect(b).toBeDisabled();

    const fresh = { ...CLOUD_ON, last_pulled_seq: 57, pending_outbox_count: 0 };
    await act(async () => round.resolve(fresh));
    expect(await toast('Sincronizado al día (#57)')).toBeInTheDocument();
    expect(onCloudUpdated).toHaveBeenCalledWith(fresh);
    expect(inRegion().getByText('#57')).toBeInTheDocument();
    expect(button('Sincronizar Ahora')).toBeEnabled();
  });

  it('"Desactivar Sync" asks first; once confirmed it says so, brings back the set-up block and drops the code and token box', async () => {
    const off = { ...CLOUD_ON, enabled: false };
    const { core, onCloudUpdated, ui } = open({
      get_cloud_status: () => CLOUD_ON,
      provision_cloud_store: () => ({ store_code: 'STR-AB12CD', sync_token: 'tok-123', status: CLOUD_ON }),
      disable_cloud_sync: () => off,
    });
    await screen.findByText('ACTIVO · STR-AB12CD');
    await ui.click(button('Desactivar Sync'));
    const dialog = screen.getByRole('dialog', { name: '¿Desactivar la sincronización?' });
    expect(dialog).toHaveTextContent('Esta terminal dejará de enviar y recibir cambios de la Nube.');
    expect(core.argsOf('disable_cloud_sync')).toEqual([]);
    await ui.click(within(dialog).getByRole('button', { name: 'Sí, desactivar' }));
    expect(await inRegion().findByText('Solo Local (Sin enlace)')).toBeInTheDocument();
    expect(core.argsOf('disable_cloud_sync')).toEqual([{}]);
    expect(onCloudUpdated).toHaveBeenCalledWith(off);
    expect(button('Probar Conexión')).toBeEnabled();
    expect((await toast('Sincronización con la Nube desactivada')).closest('.toast')).not.toHaveClass('toast-error');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the code and token box of a provisioning goes away once sync is switched off', async () => {
    const on = { ...CLOUD_ON };
    const { ui } = open({
      provision_cloud_store: () => ({ store_code: 'STR-AB12CD', sync_token: 'tok-123', status: on }),
      disable_cloud_sync: () => ({ ...on, enabled: false }),
    });
    await loaded();
    await ui.click(button('Activar Nube (PC Principal)'));
    await inRegion().findByText('TOKEN DE SINCRONIZACIÓN');
    await ui.click(button('Desactivar Sync'));
    await ui.click(screen.getByRole('button', { name: 'Sí, desactivar' }));
    await inRegion().findByText('Solo Local (Sin enlace)');
    expect(inRegion().queryByText('CÓDIGO DE TIENDA')).toBeNull();
    expect(inRegion().queryByText('tok-123')).toBeNull();
  });

  it('cancelling the confirmation sends nothing and keeps everything as it was', async () => {
    const { core, onCloudUpdated, ui } = open({ get_cloud_status: () => CLOUD_ON });
    await screen.findByText('ACTIVO · STR-AB12CD');
    await ui.click(button('Desactivar Sync'));
    await ui.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(core.argsOf('disable_cloud_sync')).toEqual([]);
    expect(onCloudUpdated).not.toHaveBeenCalled();
    expect(inRegion().getByText('ACTIVO · STR-AB12CD')).toBeInTheDocument();
    noToasts();
  });

  it('"Cancelar" closes the join fields without sending anything', async () => {
    const { core, ui } = open();
    await loaded();
    await ui.click(button('Unir Caja o Teléfono a esta Nube'));
    await ui.type(inRegion().getByLabelText('Código Tienda (STR-XXXXXX)'), 'str-1');
    await ui.click(button('Cancelar'));
    expect(inRegion().queryByLabelText('Código Tienda (STR-XXXXXX)')).toBeNull();
    expect(inRegion().queryByRole('button', { name: 'Cancelar' })).toBeNull();
    expect(button('Unir Caja o Teléfono a esta Nube')).toBeEnabled();
    expect(button('Activar Nube (PC Principal)')).toBeInTheDocument();
    expect(core.argsOf('join_cloud_store')).toEqual([]);
    noToasts();
  });

  // The two switching-off commands fail only for a reason the user must
  // know (a role, a busy database): the message is shown like the others'.
  it.each([
    ['Desactivar Sync', 'disable_cloud_sync', CLOUD_ON],
    ['Desvincular Matriz', 'disconnect_branch_cloud', LINKED],
    ['Sincronizar Ahora', 'sync_cloud_now', CLOUD_ON],
    ['Enviar a Matriz Ahora', 'sync_cloud_now', LINKED],
  ])('a failed "%s" shows the message and keeps the status', async (name, cmd, status) => {
    const message = 'Sin conexión al servidor Nube: timeout';
    const { onCloudUpdated, ui } = open({
      get_cloud_status: () => status,
      [cmd]: () => {
        throw message;
      },
    });
    await loaded();
    await ui.click(button(name));
    if (name === 'Desactivar Sync') await ui.click(screen.getByRole('button', { name: 'Sí, desactivar' }));
    expect((await toast(message)).closest('.toast')).toHaveClass('toast-error');
    expect(onCloudUpdated).not.toHaveBeenCalled();
    expect(button(name)).toBeEnabled();
  });
});

describe('CloudSection: the head-office link', () => {
  it('"Conectar" waits for a URL, a code and a token; an emptied URL shows and sends the server URL', async () => {
    const { core, onCloudUpdated, ui } = open({
      get_cloud_status: () => ({ ...CLOUD_OFF, cloud_url: 'http://192.168.1.20:8787' }),
      connect_branch_cloud: () => LINKED,
    });
    await loaded();
    const connect = button('Conectar');
    expect(connect).toBeDisabled();
    await ui.type(hubCode(), 'str-matriz');
    expect(hubCode().value).toBe('STR-MATRIZ');
    expect(connect).toBeDisabled();
    await ui.type(hubToken(), '   ');
    expect(connect).toBeDisabled();
    await ui.clear(hubToken());
    await ui.type(hubToken(), 'tok m');
    await ui.clear(hubUrl());
    expect(hubUrl().value).toBe('http://192.168.1.20:8787');
    await ui.type(hubUrl(), '/x ');
    await ui.click(connect);

    expect(await toast('Sucursal conectada a PC Principal por Nube')).toBeInTheDocument();
    expect(core.argsOf('connect_branch_cloud')).toEqual([
      { input: { cloud_url: 'http://192.168.1.20:8787/x', hub_store_code: 'STR-MATRIZ', hub_sync_token: 'tok m' } },
    ]);
    expect(onCloudUpdated).toHaveBeenCalledWith(LINKED);
    expect(inRegion().getByText('SUCURSAL -> STR-MATRIZ')).toBeInTheDocument();
  });

  it('a linked branch shows its head office, sends now and unlinks', async () => {
    const unlinked = { ...LINKED, branch_hub_enabled: false };
    const { core, ui } = open({
      get_cloud_status: () => LINKED,
      sync_cloud_now: () => LINKED,
      disconnect_branch_cloud: () => unlinked,
    });
    const line = await inRegion().findByText(/^Conectado a Matriz/);
    expect(line).toHaveTextContent('Conectado a Matriz STR-MATRIZ (https://matriz.example.test) · Último envío: 02/03/2026 04:00');
    expect(within(line).getByText('STR-MATRIZ').tagName).toBe('STRONG');

    await ui.click(button('Enviar a Matriz Ahora'));
    expect(await toast('Reporte de sucursal sincronizado con Matriz')).toBeInTheDocument();
    await ui.click(button('Desvincular Matriz'));
    expect(await toast('Reporte automático a Matriz desactivado')).toBeInTheDocument();
    expect(core.argsOf('disconnect_branch_cloud')).toEqual([{}]);
    // The code and address stay in the form for a later connection.
    expect(hubCode().value).toBe('STR-MATRIZ');
    expect(hubUrl().value).toBe('https://matriz.example.test');
  });
});
