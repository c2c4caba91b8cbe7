// Cloud sync from the page, against a real sync server on 127.0.0.1: the
// program itself as `carbunex --server` hosting the Wi-Fi hub on a fresh
// data folder. The owner of a first program provisions the store from
// "Nube Online y Multi-Caja" and syncs a later change; a second, fresh
// program joins the store from the login screen's form, with a wrong token
// first, and then has the first one's owner and products. Outcomes are read
// through the core's own commands.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { CATALOGUE, seedCatalogue } from './counterSetup';
import {
  openPage,
  OUTPUT_DIR,
  saveScreenshot,
  startProgram,
  type Browser,
  type Program,
  type ProgramOptions,
} from './harness';
import { holdPort, startServerProcess, waitUntil, type ServerProcess } from './serverProcess';
import {
  createSale,
  expectToast,
  firstOwnerLogin,
  invoke,
  loginAs,
  openView,
  OWNER_ROW,
  seedProducts,
  variantId,
} from './steps';

const OWNER_PIN = '1357';
const WIDE = { width: 1200, height: 700 };
const PHONE = { width: 390, height: 844 };
const CLOUD_SECTION = 'Nube Online y Multi-Caja (Base Local Offline-First)';

interface HubSetup {
  status: CloudStatus;
  detected_lan_ips: string[];
  wifi_port: number;
  store_code: string;
  sync_token: string;
}

interface CloudStatus {
  enabled: boolean;
  cloud_url: string;
  store_code: string;
  terminal_name: string;
  last_pulled_seq: number;
  pending_outbox_count: number;
  last_error: string | null;
}

async function answers(port: number): Promise<boolean> {
  try {
    return (await fetch(`http://127.0.0.1:${port}/health`)).ok;
  } catch {
    return false;
  }
}

/** A standalone machine's network configuration with the Wi-Fi hub on `port`, hosted or not. */
const hubConfig = (port: number, hosted: boolean) => ({
  mode: 'standalone',
  terminal_name: 'Servidor',
  listen_port: 17890,
  server_host: '',
  server_port: 17890,
  pairing_key: '',
  auto_start_server: false,
  host_wifi_hub: hosted,
  wifi_sync_port: port,
});

/** `carbunex --server` hosting only the sync server on a port of its own; resolves once /health answers. */
function startSyncServer(): Promise<ServerProcess> {
  return startServerProcess(
    'carbunex-hub-',
    (port) => hubConfig(port, true),
    answers,
    'El servidor de sincronización (carbunex --server) no respondió /health.',
  );
}

const cloudStatus = (page: Page) => invoke(page, 'get_cloud_status') as Promise<CloudStatus>;
const stockOf = async (page: Page, sku: string) =>
  ((await invoke(page, 'list_products_with_variants')) as { variants: { sku: string; stock: number }[] }[])
    .flatMap((p) => p.variants)
    .find((v) => v.sku === sku)?.stock;
const productNames = async (page: Page) =>
  ((await invoke(page, 'list_products_with_variants')) as { name: string }[]).map((p) => p.name).sort();

/** Two frames: the layout after a resize or scroll has been drawn. */
const settled = (page: Page): Promise<void> =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

/** What sticks out sideways of `box` or of the window (texts cut inside a clipping box excepted). */
async function spills(box: Locator): Promise<string[]> {
  return box.evaluate((root) => {
    const found: string[] = [];
    if (document.documentElement.scrollWidth > window.innerWidth + 1) {
      found.push(`page ${document.documentElement.scrollWidth}px wider than ${window.innerWidth}px`);
    }
    const area = root.getBoundingClientRect();
    const clipped = (el: Element) => {
      for (let p = el.parentElement; p && p !== root; p = p.parentElement) {
        if (getComputedStyle(p).overflowX !== 'visible') return true;
      }
      return false;
    };
    for (const el of Array.from(root.querySelectorAll('*'))) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || clipped(el)) continue;
      if (r.left < area.left - 1 || r.right > area.right + 1) {
        found.push(`${el.tagName.toLowerCase()}.${String(el.className)} "${(el.textContent ?? '').trim().slice(0, 40)}"`);
      }
    }
    return found;
  });
}

async function closeNotices(page: Page): Promise<void> {
  await page.evaluate(() =>
    document.querySelectorAll<HTMLButtonElement>('button[aria-label="Cerrar aviso"]').forEach((b) => b.click()),
  );
  await page.getByRole('status').first().waitFor({ state: 'detached' });
}

/**
 * Keeps test-output/cloud-<name>-1200.png and -390.png of `box` scrolled into
 * view, and fails when anything in it spills out sideways at either size.
 */
async function keepShots(page: Page, box: Locator, name: string): Promise<void> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  // Notices float over the screen by design; closed so the shots show the screen.
  await closeNotices(page);
  for (const size of [WIDE, PHONE]) {
    await page.setViewportSize(size);
    await box.evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await settled(page);
    await page.screenshot({ path: path.join(OUTPUT_DIR, `cloud-${name}-${size.width}.png`) });
    await expect.poll(() => spills(box), { message: `${name} at ${size.width}px` }).toEqual([]);
  }
  await page.setViewportSize(WIDE);
}

/** A tile of the enabled store's status, by its label. */
const tile = (section: Locator, label: string) =>
  section.locator('.tile').filter({ has: section.page().getByText(label, { exact: true }) }).locator('.tile-value');

interface Machine {
  program: Program;
  browser: Browser;
  page: Page;
}

/**
 * The programs of one test: `machine()` starts a fresh program with its page
 * (with `options` for its start), `run` keeps a screenshot and the program's
 * error stream of the machine in use when the test fails, and closes
 * everything.
 */
async function withMachines(body: (machine: (options?: ProgramOptions) => Promise<Machine>) => Promise<void>): Promise<void> {
  const machines: Machine[] = [];
  try {
    await body(async (options) => {
      const program = await startProgram(options);
      const browser = await openPage(program).catch(async (e) => {
        await program.stop();
        throw e;
      });
      await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.origin });
      const m = { program, browser, page: browser.page };
      machines.push(m);
      return m;
    });
    for (const m of machines) expect(m.browser.foreignRequests, 'la página no pide nada a otros hosts').toEqual([]);
  } catch (e) {
    const last = machines.at(-1);
    if (last) {
      await saveScreenshot(last.page, 'cloud-sync');
      const log = last.program.stderr().trim();
      if (log && e instanceof Error) e.message += `\n--- stderr del programa ---\n${log}`;
    }
    throw e;
  } finally {
    for (const m of machines) {
      await m.browser.close().catch(() => undefined);
      await m.program.stop().catch(() => undefined);
    }
  }
}

/** `withMachines` next to a sync server of its own, a `carbunex --server` copy. */
async function withSyncServer(body: (serverUrl: string, machine: () => Promise<Machine>) => Promise<void>): Promise<void> {
  const hub = await startSyncServer();
  try {
    await withMachines((machine) => body(`http://127.0.0.1:${hub.port}`, () => machine()));
  } finally {
    await hub.stop();
  }
}

/**
 * Stops the hub that a program started in the background on `port` (its own
 * "--server" copy outlives the program by design) and waits until it is gone.
 */
async function stopBackgroundHub(port: number): Promise<void> {
  await fetch(`http://127.0.0.1:${port}/admin/shutdown`, { method: 'POST' }).catch(() => undefined);
  if (!(await waitUntil(async () => !(await answers(port)), 30_000))) {
    throw new Error(`El servidor Wi-Fi en el puerto ${port} siguió respondiendo tras pedirle que se detuviera.`);
  }
}

describe('cloud sync', () => {
  it('the owner provisions the store from the settings; a fresh machine joins it from the login; a sale there reaches the first', () =>
    withSyncServer(async (serverUrl, machine) => {
      // The principal PC: a store with a catalogue, still local only.
      const a = await machine();
      await firstOwnerLogin(a.page, OWNER_PIN);
      await seedCatalogue(a.page);
      await openView(a.page, 'Config');
      const cloud = a.page.getByRole('region', { name: CLOUD_SECTION });
      await cloud.getByText('Solo Local (Sin enlace)').waitFor();

      // Test, then provision with a slash too many, which the core cleans.
      await cloud.getByLabel('URL Servidor Nube (Cloudflare HTTPS)').fill(`${serverUrl}/`);
      await cloud.getByLabel('Nombre de esta Terminal').fill('Caja Principal');
      await cloud.getByRole('button', { name: 'Probar Conexión' }).click();
      await expectToast(a.page, `Servidor Cloud Sync operativo en ${serverUrl}`);
      await cloud.getByRole('button', { name: 'Activar Nube (PC Principal)' }).click();
      await expectToast(a.page, 'Nube activada. Guarda el Código y Token.');

      const provisioned = await cloudStatus(a.page);
      expect(provisioned).toMatchObject({
        enabled: true,
        cloud_url: serverUrl,
        terminal_name: 'Caja Principal',
        pending_outbox_count: 0,
        last_error: null,
      });
      expect(provisioned.store_code).toMatch(/^STR-[0-9A-Z]+$/);
      const code = provisioned.store_code;
      const box = cloud.locator('.provision-box');
      await box.getByText('Tienda sincronizada. Anote estos 2 datos para conectar otro dispositivo:').waitFor();
      await expect.poll(() => box.locator('.copy-row', { hasText: 'CÓDIGO DE TIENDA' }).locator('.mono').textContent()).toBe(code);
      await cloud.getByText(`ACTIVO · ${code}`).waitFor();
      await expect.poll(() => tile(cloud, 'Esta Terminal').textContent()).toBe('Caja Principal');
      await expect.poll(() => tile(cloud, 'Pendientes por Enviar').textContent()).toBe('0 mov.');
      await expect.poll(() => tile(cloud, 'Última Secuencia').textContent()).toBe(`#${provisioned.last_pulled_seq}`);
      await cloud.getByText(`Servidor: ${serverUrl} · Última sync: `).waitFor();

      // The token travels the way the owner passes it on: "Copiar".
      await box.locator('.copy-row', { hasText: 'TOKEN DE SINCRONIZACIÓN' }).getByRole('button', { name: 'Copiar' }).click();
      await expectToast(a.page, 'Token copiado');
      const token = await a.page.evaluate(() => navigator.clipboard.readText());
      expect(token.length).toBeGreaterThan(0);
      await expect.poll(() => box.locator('.copy-row', { hasText: 'TOKEN DE SINCRONIZACIÓN' }).locator('.mono').textContent()).toBe(token);
      await keepShots(a.page, cloud, 'provisioned');

      // A product made after provisioning waits in the outbox until "Sincronizar Ahora".
      await seedProducts(a.page, [
        {
          name: 'Vestido Lino Verde',
          category: 'Vestidos',
          price_list1_usd: 32,
          variants: [{ sku: 'VEST-M', size: 'M', color: 'Verde', stock: 6 }],
        },
      ]);
      await openView(a.page, 'POS');
      await openView(a.page, 'Config');
      const pending = (await cloudStatus(a.page)).pending_outbox_count;
      expect(pending).toBeGreaterThan(0);
      await tile(cloud, 'Pendientes por Enviar').getByText(`${pending} mov.`, { exact: true }).waitFor();
      const synced = await syncNow(a.page, cloud);
      expect(synced).toMatchObject({ pending_outbox_count: 0, last_error: null });
      expect(synced.last_pulled_seq).toBeGreaterThan(provisioned.last_pulled_seq);
      await tile(cloud, 'Pendientes por Enviar').getByText('0 mov.', { exact: true }).waitFor();
      await tile(cloud, 'Última Secuencia').getByText(`#${synced.last_pulled_seq}`, { exact: true }).waitFor();

      // A second machine, fresh: nobody can log in before it joins.
      const b = await machine();
      const join = b.page.locator('form', { has: b.page.getByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' }) });
      // Opened by mistake: "Cancelar" closes the form and nothing is joined.
      await b.page.getByRole('button', { name: 'Nube', exact: true }).click();
      await join.getByLabel('Código de Tienda').fill('str-otra');
      await keepShots(b.page, join, 'join-login-open');
      await join.getByRole('button', { name: 'Cancelar' }).click();
      await join.waitFor({ state: 'detached' });
      await expect.poll(() => b.page.getByRole('alert').count()).toBe(0);
      await expect.poll(() => cloudStatus(b.page)).toMatchObject({ enabled: false, store_code: '' });
      await b.page.getByRole('button', { name: 'Nube', exact: true }).click();
      await join.getByLabel('Servidor Nube').fill(serverUrl);
      await join.getByLabel('Código de Tienda').fill(code.toLowerCase());
      await expect.poll(() => join.getByLabel('Código de Tienda').inputValue()).toBe(code);
      await join.getByLabel('Nombre de esta Caja').fill('Caja #2');

      // A wrong token: the core's message in the red box, nothing joined.
      await join.getByLabel('Token de Sincronización').fill(`${token}x`);
      await join.getByRole('button', { name: 'Conectar y Descargar Inventario' }).click();
      const refused = b.page.getByRole('alert');
      await refused.waitFor();
      expect((await refused.textContent())?.trim()).not.toBe('');
      await expect.poll(() => cloudStatus(b.page)).toMatchObject({ enabled: false, cloud_url: '', store_code: '' });

      await join.getByLabel('Token de Sincronización').fill(token);
      await keepShots(b.page, b.page.locator('.login-column'), 'join-form');
      await join.getByRole('button', { name: 'Conectar y Descargar Inventario' }).click();
      await expectToast(b.page, `Tienda "${code}" vinculada en la Nube`);
      await join.waitFor({ state: 'detached' });
      await expect.poll(() => b.page.getByRole('alert').count()).toBe(0);

      const joined = await cloudStatus(b.page);
      expect(joined).toMatchObject({ enabled: true, cloud_url: serverUrl, store_code: code, terminal_name: 'Caja #2', last_error: null });
      expect(joined.last_pulled_seq).toBe(synced.last_pulled_seq);

      // The first machine's owner, with the PIN set there, now logs in here.
      await loginAs(b.page, OWNER_ROW, OWNER_PIN);
      await b.page.getByRole('button', { name: 'Salir' }).waitFor();
      await expect.poll(() => productNames(b.page)).toEqual([...CATALOGUE.map((p) => p.name), 'Vestido Lino Verde'].sort());
      const blusa = b.page.getByRole('article', { name: 'Blusa Seda Roja' });
      await blusa.getByText('4 disp.').waitFor();
      await b.page.getByRole('article', { name: 'Vestido Lino Verde' }).getByText('6 disp.').waitFor();
      await openView(b.page, 'Config');
      const joinedCloud = b.page.getByRole('region', { name: CLOUD_SECTION });
      await joinedCloud.getByText(`ACTIVO · ${code}`).waitFor();
      await expect.poll(() => tile(joinedCloud, 'Esta Terminal').textContent()).toBe('Caja #2');
      await keepShots(b.page, joinedCloud, 'joined');

      // A sale on the second machine reaches the first one's stock.
      await invoke(b.page, 'open_register', { openingUsd: 0, openingBs: 0 });
      await createSale(b.page, {
        items: [{ variant_id: await variantId(b.page, 'BLUSA-S'), qty: 1 }],
        payments: [{ method: 'efectivo_usd', currency: 'USD', amount: 18 }],
      });
      expect((await syncNow(b.page, joinedCloud)).pending_outbox_count).toBe(0);
      await syncNow(a.page, cloud);
      await expect.poll(() => stockOf(a.page, 'BLUSA-S')).toBe(3);
      await openView(a.page, 'POS');
      await a.page.getByRole('article', { name: 'Blusa Seda Roja' }).getByText('3 disp.').waitFor();

    }));

  it('a machine already in use joins the store from the settings and can switch sync off again', () =>
    withSyncServer(async (serverUrl, machine) => {
      const a = await machine();
      await firstOwnerLogin(a.page, OWNER_PIN);
      await seedCatalogue(a.page);
      const provision = (await invoke(a.page, 'provision_cloud_store', { cloudUrl: serverUrl, terminalName: 'Caja #1' })) as {
        store_code: string;
        sync_token: string;
      };

      const c = await machine();
      await firstOwnerLogin(c.page, '2468');
      await openView(c.page, 'Config');
      const cloud = c.page.getByRole('region', { name: CLOUD_SECTION });
      await cloud.getByText('Solo Local (Sin enlace)').waitFor();
      await cloud.getByLabel('URL Servidor Nube (Cloudflare HTTPS)').fill(serverUrl);
      await cloud.getByLabel('Nombre de esta Terminal').fill('Caja #3');
      // "Cancelar" closes the join fields without sending anything; the second try goes through.
      await cloud.getByRole('button', { name: 'Unir Caja o Teléfono a esta Nube' }).click();
      await cloud.getByRole('button', { name: 'Cancelar' }).click();
      await expect.poll(() => cloud.getByLabel('Código Tienda (STR-XXXXXX)').count()).toBe(0);
      await cloud.getByRole('button', { name: 'Activar Nube (PC Principal)' }).waitFor();
      await expect.poll(() => cloudStatus(c.page)).toMatchObject({ enabled: false });
      await cloud.getByRole('button', { name: 'Unir Caja o Teléfono a esta Nube' }).click();
      await expect.poll(() => cloud.getByRole('button', { name: 'Activar Nube (PC Principal)' }).count()).toBe(0);
      await cloud.getByLabel('Código Tienda (STR-XXXXXX)').fill(provision.store_code.toLowerCase());
      await cloud.getByLabel('Token de sincronización').fill(provision.sync_token);
      await keepShots(c.page, cloud, 'join-settings');
      await cloud.getByRole('button', { name: 'Confirmar Unión por Nube' }).click();
      await expectToast(c.page, 'Equipo unido a la Nube correctamente');
      await cloud.getByText(`ACTIVO · ${provision.store_code}`).waitFor();
      await expect.poll(() => tile(cloud, 'Esta Terminal').textContent()).toBe('Caja #3');
      await expect.poll(() => cloudStatus(c.page)).toMatchObject({
        enabled: true,
        cloud_url: serverUrl,
        store_code: provision.store_code,
        terminal_name: 'Caja #3',
      });
      await expect.poll(() => productNames(c.page)).toEqual(CATALOGUE.map((p) => p.name).sort());
      // The header's badge follows the section's status at once.
      await c.page.getByRole('banner').getByRole('button', { name: /Wi-Fi/ }).waitFor();

      // The owner switches sync off: asked first (a cancel keeps it on), then
      // told it was done; the set-up block is back, the badge gone.
      await closeNotices(c.page);
      await cloud.getByRole('button', { name: 'Desactivar Sync' }).click();
      const ask = c.page.getByRole('dialog', { name: '¿Desactivar la sincronización?' });
      await ask.getByText('Esta terminal dejará de enviar y recibir cambios de la Nube.', { exact: false }).waitFor();
      await keepShots(c.page, ask, 'disable-confirm');
      await ask.getByRole('button', { name: 'Cancelar' }).click();
      await ask.waitFor({ state: 'detached' });
      await expect.poll(() => cloudStatus(c.page)).toMatchObject({ enabled: true });
      await cloud.getByRole('button', { name: 'Desactivar Sync' }).click();
      await ask.getByRole('button', { name: 'Sí, desactivar' }).click();
      await expectToast(c.page, 'Sincronización con la Nube desactivada');
      await cloud.getByText('Solo Local (Sin enlace)').waitFor();
      await cloud.getByRole('button', { name: 'Probar Conexión' }).waitFor();
      await expect.poll(() => c.page.getByRole('banner').getByRole('button', { name: /Wi-Fi/ }).count()).toBe(0);
      await expect.poll(() => cloudStatus(c.page)).toMatchObject({ enabled: false, store_code: provision.store_code });
    }));

  it('the main register hosts the Wi-Fi hub; a phone joins it from the login and its sale reaches the register', async () => {
    // The hub's port is the machine's own setting. It is held for the test,
    // so runs never collide; the program's own "--server" copy binds it all the same.
    const held = await holdPort();
    const { port } = held;
    await withMachines(async (machine) => {
      try {
        const a = await machine({ networkConfig: hubConfig(port, false) });
        await firstOwnerLogin(a.page, OWNER_PIN);
        await seedCatalogue(a.page);
        await expect.poll(() => answers(port)).toBe(false);

        // The owner makes this register the hub: it starts its "--server" copy and provisions the store there.
        const hub = (await invoke(a.page, 'enable_wifi_hub_principal', {
          terminalName: 'Caja #1 (Principal)',
          autoStart: false,
        })) as HubSetup;
        expect(hub.wifi_port).toBe(port);
        await expect.poll(() => answers(port)).toBe(true);
        expect(hub.store_code).toMatch(/^STR-[0-9A-Z]+$/);
        expect(hub.status).toMatchObject({
          enabled: true,
          cloud_url: `http://127.0.0.1:${port}`,
          store_code: hub.store_code,
          terminal_name: 'Caja #1 (Principal)',
          pending_outbox_count: 0,
          last_error: null,
        });
        await openView(a.page, 'Config');
        const cloud = a.page.getByRole('region', { name: CLOUD_SECTION });
        await cloud.getByText(`ACTIVO · ${hub.store_code}`).waitFor();
        await cloud.getByText(`Servidor: http://127.0.0.1:${port} · Última sync: `).waitFor();

        // A phone on the shop's Wi-Fi: a fresh installation on a narrow page, joining by the hub's address.
        // Tests never talk to this machine's own network address, so the phone (a second program here)
        // reaches the hub on loopback; the address the register shows is only shown.
        const hubUrl = `http://127.0.0.1:${port}`;
        const phone = await machine();
        await phone.page.setViewportSize(PHONE);
        await phone.page.getByRole('button', { name: 'Nube', exact: true }).click();
        const join = phone.page.locator('form', {
          has: phone.page.getByRole('heading', { name: 'Unir Caja o Teléfono por Nube Online' }),
        });
        await join.getByLabel('Servidor Nube').fill(hubUrl);
        await join.getByLabel('Código de Tienda').fill(hub.store_code);
        await join.getByLabel('Nombre de esta Caja').fill('Teléfono Piso de Venta');
        await join.getByLabel('Token de Sincronización').fill(hub.sync_token);
        await keepShots(phone.page, phone.page.locator('.login-column'), 'wifi-join-form');
        await phone.page.setViewportSize(PHONE);
        await join.getByRole('button', { name: 'Conectar y Descargar Inventario' }).click();
        await expectToast(phone.page, `Tienda "${hub.store_code}" vinculada en la Nube`);
        await join.waitFor({ state: 'detached' });
        await expect.poll(() => cloudStatus(phone.page)).toMatchObject({
          enabled: true,
          cloud_url: hubUrl,
          store_code: hub.store_code,
          terminal_name: 'Teléfono Piso de Venta',
          last_error: null,
        });

        // The register's owner logs in on the phone and finds the register's catalogue.
        await loginAs(phone.page, OWNER_ROW, OWNER_PIN);
        await phone.page.getByRole('article', { name: 'Blusa Seda Roja' }).getByText('4 disp.').waitFor();
        await expect.poll(() => productNames(phone.page)).toEqual(CATALOGUE.map((p) => p.name).sort());

        // A sale on the phone reaches the register's stock through the hub.
        await invoke(phone.page, 'open_register', { openingUsd: 0, openingBs: 0 });
        await createSale(phone.page, {
          items: [{ variant_id: await variantId(phone.page, 'BLUSA-S'), qty: 1 }],
          payments: [{ method: 'efectivo_usd', currency: 'USD', amount: 18 }],
        });
        expect(await invoke(phone.page, 'sync_cloud_now')).toMatchObject({ pending_outbox_count: 0, last_error: null });
        await syncNow(a.page, cloud);
        await expect.poll(() => stockOf(a.page, 'BLUSA-S')).toBe(3);
        await openView(a.page, 'POS');
        await a.page.getByRole('article', { name: 'Blusa Seda Roja' }).getByText('3 disp.').waitFor();
      } finally {
        // The register's "--server" copy outlives the register by design.
        await stopBackgroundHub(port);
      }
    }).finally(() => held.release());
  });
});

/** "Sincronizar Ahora" in the cloud section: its notice names the sequence the core now reports. */
async function syncNow(page: Page, section: Locator): Promise<CloudStatus> {
  await section.getByRole('button', { name: 'Sincronizar Ahora' }).click();
  const notice = page.getByRole('status').filter({ hasText: /Sincronizado al día \(#\d+\)/ }).last();
  await notice.waitFor();
  const status = await cloudStatus(page);
  await expect.poll(() => notice.locator('.toast-text').textContent()).toBe(`Sincronizado al día (#${status.last_pulled_seq})`);
  return status;
}
