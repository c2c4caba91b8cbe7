import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import { installFakeCore, type Handler } from '../../test/fakeCore';
import { CLOUD_OFF, OWNER, publicUser } from '../../test/fixtures';
import { LoginScreen } from './LoginScreen';

const USERS = [
  publicUser({ id: 1, full_name: 'Dueño / Administrador', role: 'owner', must_change_pin: true }),
  publicUser({ id: 2, full_name: 'Vendedor Piso', role: 'seller' }),
  publicUser({ id: 3, full_name: 'Ana Cajera', role: 'cashier' }),
  publicUser({ id: 4, full_name: 'Inactivo', role: 'cashier', active: false }),
  publicUser({ id: 5, full_name: 'Sofía Supervisora', role: 'supervisor' }),
];

function setup(handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({
    get_cloud_status: () => CLOUD_OFF,
    list_users_public: () => USERS,
    ...handlers,
  });
  const onLoggedIn = vi.fn();
  render(
    <ToastProvider>
      <LoginScreen onLoggedIn={onLoggedIn} />
    </ToastProvider>,
  );
  return { core, onLoggedIn, user: userEvent.setup() };
}

const pinField = () => screen.getByLabelText('PIN') as HTMLInputElement;
const enterButton = () => screen.getByRole('button', { name: 'Entrar a CARBUNEX' });

describe('LoginScreen', () => {
  it('lists only active users that log in, the owner as "Administrador", the first one selected', async () => {
    setup();
    const rows = await screen.findAllByRole('option');
    expect(rows.map((r) => r.textContent)).toEqual(['Administrador', 'Ana CajeraCajero', 'Sofía SupervisoraSupervisor']);
    expect(rows[0]).toHaveAttribute('aria-selected', 'true');
    expect(rows[0]).toHaveAttribute('title', 'Dueño / Administrador');
    expect(screen.getByText(/Primer ingreso: PIN inicial del Administrador/)).toBeInTheDocument();
  });

  it('holds back a PIN shorter than 4 digits, by button and by Enter; 4 digits log in', async () => {
    const { core, onLoggedIn, user } = setup({ login_with_pin: () => ({ ...OWNER, must_change_pin: true }) });
    await screen.findAllByRole('option');
    await user.type(pinField(), '631{Enter}');
    expect(enterButton()).toBeDisabled();
    expect(core.argsOf('login_with_pin')).toEqual([]);

    await user.type(pinField(), '8{Enter}');
    await waitFor(() => expect(onLoggedIn).toHaveBeenCalledWith({ ...OWNER, must_change_pin: true }));
    expect(core.argsOf('login_with_pin')).toEqual([{ userId: 1, pin: '6318' }]);
  });

  it('a wrong PIN shows the core message and empties the field; choosing another user clears both', async () => {
    const { onLoggedIn, user } = setup({
      login_with_pin: () => {
        throw 'PIN incorrecto.';
      },
    });
    await screen.findAllByRole('option');
    await user.type(pinField(), '0000');
    await user.click(enterButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('PIN incorrecto.');
    expect(pinField().value).toBe('');
    expect(onLoggedIn).not.toHaveBeenCalled();

    await user.type(pinField(), '12');
    await user.click(screen.getByRole('option', { name: /Ana Cajera/ }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(pinField().value).toBe('');
  });

  it('the keypad stops at 8 digits while the keyboard is not limited', async () => {
    const { core, user } = setup({ login_with_pin: () => OWNER });
    await screen.findAllByRole('option');
    for (let i = 0; i < 10; i++) await user.click(screen.getByRole('button', { name: '7' }));
    expect(pinField().value).toBe('77777777');
    await user.click(screen.getByRole('button', { name: 'Borrar último dígito' }));
    expect(pinField().value).toBe('7777777');
    await user.click(screen.getByRole('button', { name: 'Limpiar' }));
    expect(pinField().value).toBe('');

    await user.type(pinField(), '1234567890{Enter}');
    await waitFor(() => expect(core.argsOf('login_with_pin')).toEqual([{ userId: 1, pin: '1234567890' }]));
  });

  it('a user list that cannot be loaded shows the message and opens the cloud form', async () => {
    setup({
      list_users_public: () => {
        throw 'Falta configurar la IP de la Caja Principal en Configuración -> Red Multi-Caja.';
      },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('Falta configurar la IP de la Caja Principal');
    expect(screen.getByText('No se cargaron usuarios. Verifique su conexión de red o use Modo Local.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' })).toBeInTheDocument();
    expect(enterButton()).toBeDisabled();
  });

  it('joins a store with the code upper-cased and the other fields as typed, then reloads the users', async () => {
    const joined = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD' };
    const { core, user } = setup({ join_cloud_store: () => joined });
    await screen.findAllByRole('option');
    await user.click(screen.getByRole('button', { name: 'Nube' }));
    const url = screen.getByLabelText('Servidor Nube');
    await user.clear(url);
    await user.type(url, ' https://sync.example.test ');
    await user.type(screen.getByLabelText('Código de Tienda'), 'str-ab12cd');
    await user.type(screen.getByLabelText('Token de Sincronización'), 'tok en');
    await user.click(screen.getByRole('button', { name: 'Conectar y Descargar Inventario' }));

    expect(await screen.findByText('Tienda "STR-AB12CD" vinculada en la Nube')).toBeInTheDocument();
    expect(core.argsOf('join_cloud_store')).toEqual([
      {
        input: {
          cloud_url: ' https://sync.example.test ',
          store_code: 'STR-AB12CD',
          sync_token: 'tok en',
          terminal_name: 'Caja #2',
        },
      },
    ]);
    await waitFor(() => expect(core.argsOf('list_users_public')).toHaveLength(2));
  });
});
