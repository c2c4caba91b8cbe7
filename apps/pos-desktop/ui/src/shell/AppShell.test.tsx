import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../lib/toast';
import type { ActiveUser } from '../lib/types';
import { deferred, installFakeCore, type Handler } from '../test/fakeCore';
import { CASHIER, CLOUD_OFF, OWNER, SETTINGS, publicUser } from '../test/fixtures';
import { AppShell } from './AppShell';

function start(handlers: Record<string, Handler>) {
  const core = installFakeCore({
    get_current_user: () => null,
    get_store_settings: () => SETTINGS,
    get_cloud_status: () => CLOUD_OFF,
    get_active_register: () => null,
    list_windows_printers: () => [],
    ...handlers,
  });
  render(
    <ToastProvider>
      <AppShell />
    </ToastProvider>,
  );
  return { core, user: userEvent.setup() };
}

// Polls with the real setTimeout (waitFor would poll with a faked setInterval).
async function until(condition: () => boolean) {
  for (let i = 0; i < 100 && !condition(); i++) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
}

const sidebar = () => screen.getByRole('navigation', { name: 'Navegación principal' });

describe('AppShell', () => {
  afterEach(() => vi.useRealTimers());

  it('forces the PIN change: the dialog opens by itself and cannot be dismissed until the PIN is changed', async () => {
    let current: ActiveUser = { ...OWNER, must_change_pin: true };
    const { core, user } = start({
      get_current_user: () => current,
      get_active_register: () => {
        if (current.must_change_pin) throw 'Debe cambiar su PIN antes de continuar.';
        return null;
      },
      change_my_pin: (args) => {
        if (args.currentPin !== '6318') throw 'El PIN actual no coincide.';
        current = { ...current, must_change_pin: false };
        return current;
      },
    });

    const dialog = await screen.findByRole('dialog', { name: 'Cambiar PIN de Acceso' });
    expect(within(dialog).queryByRole('button', { name: 'Cancelar' })).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Cerrar' })).toBeNull();
    await user.keyboard('{Escape}');
    fireEvent.mouseDown(dialog.parentElement as HTMLElement); // the dimmed area
    expect(screen.getByRole('dialog', { name: 'Cambiar PIN de Acceso' })).toBeInTheDocument();

    await user.type(within(dialog).getByLabelText('PIN actual'), '1111');
    await user.type(within(dialog).getByLabelText('Nuevo PIN'), '123');
    expect(within(dialog).getByRole('button', { name: 'Guardar Nuevo PIN' })).toBeDisabled();
    await user.type(within(dialog).getByLabelText('Nuevo PIN'), '4');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar Nuevo PIN' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('El PIN actual no coincide.');
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await user.clear(within(dialog).getByLabelText('PIN actual'));
    await user.type(within(dialog).getByLabelText('PIN actual'), ' 6318 ');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar Nuevo PIN' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.queryByText(/aún usa el PIN inicial/)).toBeNull();
    expect(core.argsOf('change_my_pin').at(-1)).toEqual({ currentPin: '6318', newPin: '1234' });
    // the shell reads the register again once the core lets it
    await waitFor(() => expect(core.argsOf('get_active_register').length).toBeGreaterThanOrEqual(2));
  });

  it('the quick menu opens the inventory on the subtab of its entry and marks only that entry', async () => {
    const { user } = start({ get_current_user: () => OWNER });
    await user.click(await screen.findByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }));
    const menu = screen.getByRole('dialog', { name: 'Menú de opciones' });
    expect(within(menu).getAllByRole('button')).toHaveLength(11); // ten entries and the close button
    await user.click(within(menu).getByRole('button', { name: 'Ingreso / Compra de Mercancía' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(sidebar()).getByRole('button', { name: 'Inventario' })).toHaveAttribute('aria-current', 'page');

    await user.click(screen.getByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }));
    const reopened = screen.getByRole('dialog', { name: 'Menú de opciones' });
    expect(within(reopened).getByRole('button', { name: 'Ingreso / Compra de Mercancía' })).toHaveClass('active');
    expect(within(reopened).getByRole('button', { name: 'Inventario y Catálogo' })).not.toHaveClass('active');
    fireEvent.mouseDown(reopened.parentElement as HTMLElement);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a cashier who logs in after an owner left "settings" starts at the till and sees no owner views', async () => {
    const { user } = start({
      get_current_user: () => OWNER,
      logout_user: () => null,
      list_users_public: () => [publicUser({ id: 7, full_name: 'Ana Cajera', role: 'cashier' })],
      login_with_pin: () => CASHIER,
    });
    await screen.findByRole('navigation', { name: 'Navegación principal' });
    await user.click(within(sidebar()).getByRole('button', { name: 'Config' }));
    expect(await screen.findByRole('heading', { name: 'Configuración' }, { timeout: 10_000 })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Salir' }));
    await user.type(await screen.findByLabelText('PIN'), '4321{Enter}');

    await screen.findByRole('navigation', { name: 'Navegación principal' });
    const entries = within(sidebar()).getAllByRole('button').map((b) => b.textContent);
    expect(entries).toEqual(['POS', 'Cashea', 'Caja', 'Gastos']);
    expect(within(sidebar()).getByRole('button', { name: 'POS' })).toHaveAttribute('aria-current', 'page');
    expect(screen.queryByRole('heading', { name: 'Configuración' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Abrir menú de opciones CARBUNEX' }));
    const menu = screen.getByRole('dialog', { name: 'Menú de opciones' });
    expect(within(menu).getAllByRole('button').map((b) => b.textContent)).toEqual([
      '×',
      'Punto de Venta (Caja)',
      'Mi Caja y Cierre',
      'Gastos y Egresos',
      'Cuentas por Cobrar Cashea',
    ]);
  });

  it('uses the fallback settings when the core cannot give them at start', async () => {
    start({
      get_current_user: () => OWNER,
      get_store_settings: () => {
        throw 'BD ocupada';
      },
    });
    expect(await screen.findByRole('button', { name: 'BCV Bs. 45,00' })).toBeInTheDocument();
    expect(screen.getByText('Mi Tienda CARBUNEX')).toBeInTheDocument();
    expect(screen.queryByRole('status')).toBeNull(); // nothing is shown
  });

  it.each([
    ['36,5', 36.5, 'BCV Bs. 36,50'],
    ['2.500,75', 2500.75, 'BCV Bs. 2.500,75'],
  ])('the rate dialog stores %j as %s', async (typed, sent, header) => {
    const { core, user } = start({
      get_current_user: () => OWNER,
      set_bcv_rate_manual: (args) => args.rate,
    });
    await user.click(await screen.findByRole('button', { name: 'BCV Bs. 40,00' }));
    const field = screen.getByLabelText('Tasa oficial (Bs./USD)');
    expect(field).toHaveValue('40');
    await user.clear(field);
    await user.type(field, typed);
    await user.click(screen.getByRole('button', { name: 'Guardar Tasa' }));
    expect(await screen.findByRole('button', { name: header })).toBeInTheDocument();
    expect(core.argsOf('set_bcv_rate_manual')).toEqual([{ rate: sent }]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each(['0', '-3', 'abc'])('the rate dialog refuses %j without calling the core', async (typed) => {
    const { core, user } = start({ get_current_user: () => OWNER });
    await user.click(await screen.findByRole('button', { name: 'BCV Bs. 40,00' }));
    const field = screen.getByLabelText('Tasa oficial (Bs./USD)');
    await user.clear(field);
    await user.type(field, typed);
    await user.click(screen.getByRole('button', { name: 'Guardar Tasa' }));
    expect(await screen.findByText('Ingresa una tasa BCV válida mayor a cero.')).toBeInTheDocument();
    expect(core.argsOf('set_bcv_rate_manual')).toEqual([]);
    expect(screen.getByRole('dialog', { name: 'Tasa BCV del Día' })).toBeInTheDocument();
  });

  it('a failed online rate keeps the dialog open and shows the message', async () => {
    const { user } = start({
      get_current_user: () => OWNER,
      fetch_bcv_rate_online: () => {
        throw 'No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.';
      },
    });
    await user.click(await screen.findByRole('button', { name: 'BCV Bs. 40,00' }));
    await user.click(screen.getByRole('button', { name: 'Sincronizar Internet' }));
    expect(await screen.findByText(/No hay conexión a internet/)).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Tasa BCV del Día' })).toBeInTheDocument();
  });

  it('the badge starts one sync round at a time and reports it', async () => {
    const round = deferred<unknown>();
    const status = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD', last_pulled_seq: 12 };
    const { core, user } = start({
      get_current_user: () => OWNER,
      get_cloud_status: () => status,
      sync_cloud_now: () => round.promise,
    });
    const badge = await screen.findByRole('button', { name: /Wi-Fi/ });
    await user.click(badge);
    expect(await screen.findByRole('button', { name: /Sincronizando\.\.\./ })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Sincronizando\.\.\./ }));
    expect(core.argsOf('sync_cloud_now')).toHaveLength(1);
    await act(async () => round.resolve(status));
    expect(await screen.findByText('Sincronización al día (#12)')).toBeInTheDocument();
  });

  it('a failed round from the badge shows the message and the stored error turns it "Offline"', async () => {
    let status = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD' };
    const { user } = start({
      get_current_user: () => OWNER,
      get_cloud_status: () => status,
      sync_cloud_now: () => {
        status = { ...status, last_error: 'Sin conexión al servidor Nube: timeout' };
        throw 'Sin conexión al servidor Nube: timeout';
      },
    });
    await user.click(await screen.findByRole('button', { name: /Wi-Fi/ }));
    expect(await screen.findByText('Sin conexión al servidor Nube: timeout')).toBeInTheDocument();
    const badge = await screen.findByRole('button', { name: /Offline/ });
    expect(badge).toHaveAttribute('title', 'Modo Offline (0 pendientes): Sin conexión al servidor Nube: timeout');
    expect(badge).toHaveClass('sync-badge-amber');
  });

  it('syncs every 30 s without a notice while cloud sync is on', async () => {
    // Only the interval is faked: React still schedules its own work.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const status = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD' };
    const { core } = start({
      get_current_user: () => OWNER,
      get_cloud_status: () => status,
      sync_cloud_now: () => status,
    });
    await screen.findByRole('button', { name: /Wi-Fi/ });
    await until(() => core.argsOf('get_active_register').length > 0); // the timer starts with the login refresh
    await act(async () => vi.advanceTimersByTime(29_000));
    expect(core.argsOf('sync_cloud_now')).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1_000));
    await until(() => core.argsOf('sync_cloud_now').length > 0);
    expect(core.argsOf('sync_cloud_now')).toHaveLength(1);
    expect(screen.queryByText(/Sincronización al día/)).toBeNull();
  });
});
