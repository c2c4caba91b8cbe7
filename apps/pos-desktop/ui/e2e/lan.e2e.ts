// A secondary register's page selling through the main register: the main
// register is a real `carbunex --server` on its own data folder; the page's
// program starts on its own and joins it from "Red Multi-Caja" with the
// store's pairing key, then logs in with the main register's users and sells.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPage, saveScreenshot, startProgram, type Browser, type Program } from './harness';
import { startServerProcess, type ServerProcess } from './serverProcess';
import { keepShots } from './cashSetup';
import { CATALOGUE } from './counterSetup';
import { expectToast, firstOwnerLogin, invoke, keepPageShot, openView, seedProducts } from './steps';

// This test process's own pairing key ("CBX-" and four digits, never the
// "CBX-0000" the tests use as the wrong one), so that no parallel run is served.
const KEY = `CBX-${String(1 + Math.floor(Math.random() * 9999)).padStart(4, '0')}`;

interface Health {
  ok: boolean;
  store_name: string;
  open_registers_count: number;
  port: number;
}

async function health(port: number): Promise<Health | null> {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/health`, { headers: { 'X-Pairing-Key': KEY } });
    return res.ok ? ((await res.json()) as Health) : null;
  } catch {
    return null;
  }
}

/** `carbunex --server` as the main register on a fresh folder and a port of its own; resolves once /health answers. */
function startMainRegister(): Promise<ServerProcess> {
  const config = (port: number) => ({
    mode: 'server_host',
    terminal_name: 'Caja #1',
    listen_port: port,
    server_host: '',
    server_port: 17890,
    pairing_key: KEY,
    auto_start_server: false,
  });
  return startServerProcess(
    'carbunex-main-',
    config,
    async (port) => (await health(port)) !== null,
    'La Caja Principal (carbunex --server) no respondió /health.',
  );
}

/** The "Red Multi-Caja" section in view at the window's size and a phone's, plus the whole-screen shots. */
async function keepNetworkShots(page: Page, name: string): Promise<void> {
  const network = page.getByRole('region', { name: 'Red Multi-Caja' });
  for (const size of [{ width: 1200, height: 700 }, { width: 390, height: 844 }]) {
    await page.setViewportSize(size);
    await network.evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await keepPageShot(page, `${name}-section-${size.width}`);
  }
  await keepShots(page, name);
}

/**
 * Opens the page of `program` and runs `steps` on it; a failure keeps a
 * screenshot named `shot` and the program's log in its message. The page,
 * the program and the main register are stopped whatever happens.
 */
async function onPage(
  program: Program,
  main: ServerProcess,
  shot: string,
  steps: (browser: Browser) => Promise<void>,
): Promise<void> {
  const browser = await openPage(program).catch(async (e) => {
    await program.stop();
    await main.stop();
    throw e;
  });
  try {
    await steps(browser);
  } catch (e) {
    await saveScreenshot(browser.page, shot);
    const log = program.stderr().trim();
    if (log && e instanceof Error) e.message += `\n--- stderr del programa ---\n${log}`;
    throw e;
  } finally {
    await browser.close();
    await program.stop();
    await main.stop();
  }
}

describe('a secondary register on the LAN', () => {
  it('joins the main register from the settings, logs in with its users and sells through it', async () => {
    const main = await startMainRegister();
    const { port } = main;
    const program = await startProgram();
    await onPage(program, main, 'lan-secondary-register', async (browser) => {
      const { page } = browser;
      // On its own first: the local owner opens "Red Multi-Caja".
      await firstOwnerLogin(page, '1357');
      await openView(page, 'Config');
      const network = page.getByRole('region', { name: 'Red Multi-Caja' });
      await network.getByText('Caja Independiente', { exact: true }).first().waitFor();
      await network.getByLabel('Rol de este equipo').selectOption('client_terminal');
      await network.getByLabel('Nombre de esta Terminal').fill('Caja #2');
      await network.getByLabel('IP de la Caja Principal').fill('127.0.0.1');
      await network.getByLabel('Puerto de la Caja Principal').fill(String(port));
      await network.getByLabel('Clave de Red (Token de Tienda)').fill('CBX-0000');
      await network.getByRole('button', { name: 'Probar Conexión' }).click();
      await expectToast(page, 'Clave de Red (Token de Tienda) incorrecta en la Caja Principal.');
      await network.getByLabel('Clave de Red (Token de Tienda)').fill(KEY);
      await network.getByRole('button', { name: 'Probar Conexión' }).click();
      await expectToast(page, 'Conexión correcta: Mi Tienda CARBUNEX · 0 cajas abiertas');
      await keepNetworkShots(page, 'lan-network-secondary-form');
      await network.getByRole('button', { name: 'Guardar Red' }).click();
      await expectToast(page, 'Configuración de red guardada');

      // Joining ended the local session: the users now come from the main register.
      await page.reload();
      await firstOwnerLogin(page, '2468');
      await seedProducts(page, CATALOGUE, 0);
      await invoke(page, 'set_bcv_rate_manual', { rate: 40 });
      await invoke(page, 'open_register', { openingUsd: 20, openingBs: 500 });
      expect((await health(port))?.open_registers_count).toBe(1);
      await page.reload();

      const blusa = page.getByRole('article', { name: 'Blusa Seda Roja' });
      await blusa.getByText('4 disp.').waitFor();
      await blusa.getByRole('button', { name: 'Agregar al ticket' }).click();
      await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
      const panel = page.getByRole('region', { name: 'Cobro' });
      await panel.getByRole('button', { name: 'Efectivo $', exact: true }).click();
      await panel.getByRole('button', { name: /^COBRAR VENTA · \$/ }).click();
      await expectToast(page, 'Venta CBX-');
      await blusa.getByText('3 disp.').waitFor();

      const sales = (await invoke(page, 'list_recent_sales', { limit: 10 })) as { terminal_name: string }[];
      expect(sales.map((s) => s.terminal_name)).toEqual(['Caja #2']);

      await openView(page, 'Config');
      await page
        .getByRole('region', { name: 'Red Multi-Caja' })
        .getByTestId('network-connected-health')
        .getByText('Mi Tienda CARBUNEX · 1 caja abierta')
        .waitFor();
      await keepNetworkShots(page, 'lan-network-connected');
      expect(browser.foreignRequests, 'la página no pide nada a otros hosts').toEqual([]);
    });
  });

  it('re-points a locked-out secondary register from the login screen and then logs in', async () => {
    const main = await startMainRegister();
    const { port } = main;
    // The main register's key changed: this till still holds the old one.
    const program = await startProgram({
      networkConfig: {
        mode: 'client_terminal',
        terminal_name: 'Caja #2',
        listen_port: 17890,
        server_host: '127.0.0.1',
        server_port: port,
        pairing_key: 'CBX-0000',
        auto_start_server: false,
      },
    });
    await onPage(program, main, 'lan-login-repoint', async (browser) => {
      const { page } = browser;
      await page
        .getByRole('alert')
        .filter({ hasText: 'Clave de Red (Token de Tienda) incorrecta en la Caja Principal.' })
        .waitFor();
      await page.getByRole('button', { name: 'Configurar conexión con la Caja Principal' }).click();
      const form = page.getByRole('form', { name: 'Conectar con la Caja Principal' });
      // The form fills itself from the till's saved connection once it is read.
      await expect.poll(() => form.getByLabel('IP de la Caja Principal').inputValue()).toBe('127.0.0.1');
      await expect.poll(() => form.getByLabel('Puerto de la Caja Principal').inputValue()).toBe(String(port));
      await form.getByLabel('Clave de Red (Token de Tienda)').fill(KEY);
      await form.getByLabel('Nombre de esta Caja').fill('Caja #3');
      for (const size of [{ width: 1200, height: 700 }, { width: 390, height: 844 }]) {
        await page.setViewportSize(size);
        await form.evaluate((el) => el.scrollIntoView({ block: 'start' }));
        await keepPageShot(page, `lan-login-repoint-${size.width}`);
      }
      await form.getByRole('button', { name: 'Guardar y Conectar' }).click();
      await expectToast(page, 'Caja conectada a la Caja Principal');
      await expect.poll(() => page.getByRole('form', { name: 'Conectar con la Caja Principal' }).count()).toBe(0);

      // The users now come from the main register, and its owner logs in.
      await firstOwnerLogin(page, '2468');
      const status = (await invoke(page, 'get_network_status')) as {
        config: { mode: string; server_port: number; pairing_key: string; terminal_name: string };
        connected_health: Health | null;
      };
      expect(status.config).toMatchObject({ mode: 'client_terminal', server_port: port, pairing_key: KEY, terminal_name: 'Caja #3' });
      expect(status.connected_health?.port).toBe(port);
      expect(browser.foreignRequests, 'la página no pide nada a otros hosts').toEqual([]);
    });
  });
});
