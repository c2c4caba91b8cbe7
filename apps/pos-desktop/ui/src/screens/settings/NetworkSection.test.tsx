import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type { NetworkStatusDto } from '../../lib/types';
import { installFakeCore, type Handler } from '../../test/fakeCore';
import { NETWORK_STANDALONE } from '../../test/fixtures';
import { NetworkSection, openRegistersText, portFromText } from './NetworkSection';

function open(handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({ get_network_status: () => NETWORK_STANDALONE, ...handlers });
  render(
    <ToastProvider>
      <NetworkSection />
    </ToastProvider>,
  );
  return { core, ui: userEvent.setup() };
}

const region = () => screen.getByRole('region', { name: 'Red Multi-Caja' });

describe('portFromText', () => {
  it.each([
    ['17890', 17890],
    [' 8080 ', 8080],
    ['0', 0],
    ['65535', 65535],
    ['65536', 0],
    ['', 0],
    ['12a', 0],
    ['-1', 0],
    ['1.5', 0],
  ])('%j reads as %d', (text, port) => expect(portFromText(text)).toBe(port));
});

describe('openRegistersText', () => {
  it.each([
    [0, '0 cajas abiertas'],
    [1, '1 caja abierta'],
    [3, '3 cajas abiertas'],
  ])('%d', (n, text) => expect(openRegistersText(n)).toBe(text));
});

describe('NetworkSection', () => {
  it('joins a main register: tests it, then saves the client role with its address and key', async () => {
    const joined: NetworkStatusDto = {
      ...NETWORK_STANDALONE,
      config: { ...NETWORK_STANDALONE.config, mode: 'client_terminal', server_host: '192.168.1.10', pairing_key: 'CBX-9031' },
      connected_health: { ok: true, store_name: 'Boutique Centro', open_registers_count: 2, port: 17890 },
    };
    const { core, ui } = open({
      test_lan_connection: () => ({ ok: true, store_name: 'Boutique Centro', open_registers_count: 2, port: 17890 }),
      save_network_config: () => joined,
    });
    await screen.findByText('Caja Independiente', { selector: '.badge' });
    await ui.selectOptions(within(region()).getByLabelText('Rol de este equipo'), 'client_terminal');
    await ui.type(within(region()).getByLabelText('IP de la Caja Principal'), '192.168.1.10');
    const key = within(region()).getByLabelText('Clave de Red (Token de Tienda)');
    await ui.clear(key);
    await ui.type(key, 'CBX-9031');
    await ui.click(within(region()).getByRole('button', { name: 'Probar Conexión' }));
    await screen.findByText('Conexión correcta: Boutique Centro · 2 cajas abiertas');
    expect(core.argsOf('test_lan_connection')).toEqual([{ host: '192.168.1.10', port: 17890, pairingKey: 'CBX-9031' }]);

    await ui.click(within(region()).getByRole('button', { name: 'Guardar Red' }));
    await screen.findByText('Configuración de red guardada');
    expect(core.argsOf('save_network_config')).toEqual([
      { input: { ...NETWORK_STANDALONE.config, mode: 'client_terminal', server_host: '192.168.1.10', pairing_key: 'CBX-9031' } },
    ]);
    expect(within(region()).getByTestId('network-connected-health').textContent).toBe('Boutique Centro · 2 cajas abiertas');
  });

  it('shows the core message when the main register refuses, and keeps the form', async () => {
    const { ui } = open({
      test_lan_connection: () => {
        throw 'Clave de Red (Token de Tienda) incorrecta en la Caja Principal.';
      },
    });
    await screen.findByText('Caja Independiente', { selector: '.badge' });
    await ui.selectOptions(within(region()).getByLabelText('Rol de este equipo'), 'client_terminal');
    await ui.type(within(region()).getByLabelText('IP de la Caja Principal'), '10.0.0.5');
    await ui.click(within(region()).getByRole('button', { name: 'Probar Conexión' }));
    await screen.findByText('Clave de Red (Token de Tienda) incorrecta en la Caja Principal.');
    expect((within(region()).getByLabelText('IP de la Caja Principal') as HTMLInputElement).value).toBe('10.0.0.5');
  });

  it('offers the service buttons only on a saved main register', async () => {
    const host: NetworkStatusDto = {
      ...NETWORK_STANDALONE,
      config: { ...NETWORK_STANDALONE.config, mode: 'server_host' },
      local_server_running: true,
    };
    const stopped: NetworkStatusDto = { ...host, local_server_running: false };
    const { core, ui } = open({ get_network_status: () => host, control_local_server: () => stopped });
    await screen.findByText('Caja Principal (Servidor)', { selector: '.badge' });
    expect(within(region()).getByText('Activo')).toBeTruthy();
    await ui.click(within(region()).getByRole('button', { name: 'Detener Servicio' }));
    await screen.findByText('Servicio de Caja Principal detenido');
    expect(core.argsOf('control_local_server')).toEqual([{ action: 'stop' }]);
    expect(within(region()).getByText('Detenido')).toBeTruthy();
  });
});
