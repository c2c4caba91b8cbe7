// The branches screen against the real program: the owner creates a branch,
// assigns its stock and exports its set-up package, which then sets up a
// second program as that branch from its login screen; the branch's closing
// goes back to the head office by file. Outcomes are read back from the core.

import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { OWNER_PIN, goTo, keepShots, makeSale, readyStore } from './cashSetup';
import { e2e, openPage, startProgram, type Browser, type Program } from './harness';
import { OWNER_ROW, expectToast, invoke, loginAs } from './steps';

interface Branch {
  id: number;
  code: string;
  name: string;
  is_local: boolean;
  total_units_stock: number;
  last_import_at: string | null;
}
interface BranchItem {
  sku: string;
  stock: number;
}
interface Variant {
  sku: string;
  stock: number;
}

// A phone's browser: files leave the page as downloads there, since the core
// cannot write into the phone's own Downloads folder.
const PHONE_AGENT =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';

const card = (page: Page, code: string) => page.locator('.branch-card').filter({ hasText: code });
const detail = (page: Page) => page.getByRole('region', { name: /^SUC-\d+ · / });
const inventoryRow = (page: Page, sku: string) => detail(page).getByRole('row').filter({ hasText: sku });

async function branches(page: Page): Promise<Branch[]> {
  return (await invoke(page, 'list_branches_summary')) as Branch[];
}

/** The text of the newest notice that holds `part`. */
async function toastText(page: Page, part: string): Promise<string> {
  const toast = page.getByRole('status').filter({ hasText: part }).last();
  await toast.waitFor();
  return ((await toast.locator('.toast-text').textContent()) ?? '').trim();
}

/** The file a click downloads, as the browser saved it. */
async function downloadOf(page: Page, click: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), bytes: await readFile((await download.path()) as string) };
}

/** Runs `body` on a second program of its own, as another PC of the shop would be. */
async function onAnotherPc(body: (page: Page) => Promise<void>): Promise<void> {
  const program: Program = await startProgram();
  let browser: Browser | undefined;
  try {
    browser = await openPage(program);
    await body(browser.page);
    expect(browser.foreignRequests).toEqual([]);
  } catch (e) {
    if (e instanceof Error) e.message += `\n--- stderr de la otra PC ---\n${program.stderr().trim()}`;
    throw e;
  } finally {
    await browser?.close();
    await program.stop();
  }
}

/** The owner creates a branch from the screen and lands on its detail. */
async function createBranch(page: Page, name: string, city: string, address: string): Promise<void> {
  await page.getByRole('button', { name: 'Nueva Sucursal' }).click();
  const form = page.getByRole('region', { name: 'Registrar Nueva Sucursal (Tienda Secundaria)' });
  await form.getByPlaceholder('Ej: Sucursal Centro').fill(name);
  await form.getByPlaceholder('Ej: Valencia').fill(city);
  await form.getByPlaceholder('Av. Bolívar Local 12').fill(address);
  await form.getByRole('button', { name: 'Crear Sucursal' }).click();
}

async function assignStock(page: Page, sku: string, stock: string): Promise<void> {
  const row = inventoryRow(page, sku);
  await row.getByRole('spinbutton').fill(stock);
  await row.getByRole('button', { name: 'Guardar' }).click();
}

describe('branches', () => {
  e2e('the owner creates a branch, assigns its stock and exports its set-up package, which sets up the branch PC', async ({ page }) => {
    await readyStore(page);
    await goTo(page, 'Sucursales');
    await page.getByRole('heading', { name: 'Multi-Sucursal e Inventario por Tienda (.cbxsync)' }).waitFor();
    await card(page, 'SUC-01').getByText('Esta Tienda').waitFor();
    await detail(page).getByText('Tienda ejecutándose en este dispositivo.').waitFor();

    await createBranch(page, 'Sucursal Centro', 'Valencia', 'Av. Bolívar Local 12');
    await expectToast(page, 'Sucursal "Sucursal Centro" (SUC-02) creada');
    await expect.poll(() => card(page, 'SUC-02').getAttribute('aria-pressed')).toBe('true');
    await card(page, 'SUC-02').getByText('Valencia · Av. Bolívar Local 12').waitFor();
    const created = (await branches(page)).find((b) => b.code === 'SUC-02');
    expect(created).toMatchObject({ name: 'Sucursal Centro', is_local: false, total_units_stock: 0 });

    // every variant of the catalogue starts at 0 in the new branch
    await page.getByRole('tab', { name: 'Inventario (4)' }).waitFor();
    await assignStock(page, 'JEAN-28', '7');
    await expectToast(page, 'Stock actualizado en SUC-02');
    await assignStock(page, 'CART-U', '2');
    await waitForText(page, 'Stock: 9 u.');
    const assigned = (await invoke(page, 'get_branch_inventory', { branchId: created!.id })) as BranchItem[];
    expect(Object.fromEntries(assigned.map((i) => [i.sku, i.stock]))).toEqual({ 'JEAN-28': 7, 'JEAN-30': 0, 'BLUSA-S': 0, 'CART-U': 2 });
    // the head office's own stock is untouched
    const own = (await invoke(page, 'list_products_with_variants')) as { variants: Variant[] }[];
    expect(own.flatMap((p) => p.variants).find((v) => v.sku === 'JEAN-28')?.stock).toBe(5);
    await keepShots(page, 'branches-remote');

    // On the desktop the core saved the package already: it is not downloaded again.
    await page.getByRole('button', { name: 'Exportar Alta Inicial (.cbxsync)' }).click();
    const saved = await toastText(page, 'Paquete inicial de');
    const match = /^Paquete inicial de 'Sucursal Centro' \(SUC-02\) listo para enviar por WhatsApp o correo \(3 productos\)\. · Descargado en Descargas: (.+CARBUNEX_Alta_SUC-02\.cbxsync)$/.exec(saved);
    expect(match, saved).not.toBeNull();
    expect(existsSync(match![1])).toBe(true);

    // On a phone the same export leaves the page as a download.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setUserAgentOverride', { userAgent: PHONE_AGENT });
    await page.reload();
    await goTo(page, 'Sucursales');
    await card(page, 'SUC-02').click();
    const pack = await downloadOf(page, () => page.getByRole('button', { name: 'Exportar Alta Inicial (.cbxsync)' }).click());
    expect(pack.name).toBe('CARBUNEX_Alta_SUC-02.cbxsync');
    await expectToast(page, 'Guardado en Descargas (CARBUNEX_Alta_SUC-02.cbxsync).');

    // The branch PC is set up from its login screen with that file.
    await onAnotherPc(async (branchPc) => {
      const [chooser] = await Promise.all([
        branchPc.waitForEvent('filechooser'),
        branchPc.getByRole('button', { name: '.cbxsync' }).click(),
      ]);
      await chooser.setFiles({ name: pack.name, mimeType: 'application/octet-stream', buffer: pack.bytes });
      await branchPc.getByRole('status').first().waitFor();
      await loginAs(branchPc, OWNER_ROW, OWNER_PIN);
      await branchPc.getByRole('button', { name: 'Salir' }).waitFor();
      const stock = (await invoke(branchPc, 'list_products_with_variants')) as { variants: Variant[] }[];
      expect(Object.fromEntries(stock.flatMap((p) => p.variants).map((v) => [v.sku, v.stock]))).toEqual({
        'JEAN-28': 7,
        'JEAN-30': 0,
        'BLUSA-S': 0,
        'CART-U': 2,
      });
      const local = (await branches(branchPc)).find((b) => b.is_local);
      expect(local).toMatchObject({ code: 'SUC-02', name: 'Sucursal Centro' });
    });
  });

  e2e("a branch's closing goes to the head office by file and shows under that branch", async ({ page }) => {
    await readyStore(page);
    await goTo(page, 'Sucursales');
    await createBranch(page, 'Sucursal Centro', 'Valencia', '');
    await expectToast(page, 'Sucursal "Sucursal Centro" (SUC-02) creada');
    const branchId = (await branches(page)).find((b) => b.code === 'SUC-02')!.id;
    await invoke(page, 'set_branch_stock', { branchId, variantUuid: await variantUuid(page, branchId, 'JEAN-28'), stock: 4 });
    const setUp = (await invoke(page, 'export_branch_package', { kind: 'branch_init', branchId })) as { base64_data: string };

    let closing: { name: string; bytes: Buffer } | undefined;
    await onAnotherPc(async (branchPc) => {
      await invoke(branchPc, 'import_branch_package_data', { base64Data: setUp.base64_data });
      await branchPc.reload();
      await loginAs(branchPc, OWNER_ROW, OWNER_PIN);
      await branchPc.getByRole('button', { name: 'Salir' }).waitFor();
      await invoke(branchPc, 'open_register', { openingUsd: 0, openingBs: 0 });
      await makeSale(branchPc, ['JEAN-28'], [{ method: 'efectivo_usd', currency: 'USD', amount: 25 }]);
      await branchPc.setViewportSize({ width: 390, height: 844 });
      const cdp = await branchPc.context().newCDPSession(branchPc);
      await cdp.send('Emulation.setUserAgentOverride', { userAgent: PHONE_AGENT });
      await branchPc.reload();
      await goTo(branchPc, 'Tiendas');
      await card(branchPc, 'SUC-02').getByText('Esta Tienda').waitFor();
      closing = await downloadOf(branchPc, () => branchPc.getByRole('button', { name: 'Exportar Cierre (.cbxsync)' }).click());
      expect(closing.name).toMatch(/^CARBUNEX_Cierre_SUC-02_\d{8}\.cbxsync$/);
    });

    // The head office imports the file; the branch it came from is selected.
    await card(page, 'SUC-01').click();
    await waitForPressed(page, 'SUC-01');
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: 'Importar .cbxsync' }).click(),
    ]);
    await chooser.setFiles({ name: closing!.name, mimeType: 'application/octet-stream', buffer: closing!.bytes });
    await card(page, 'SUC-02').getByText(/^Último reporte: \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/).waitFor();
    await waitForPressed(page, 'SUC-02');
    await page.getByRole('tab', { name: 'Ventas Recientes (1)' }).click();
    await detail(page).getByRole('table', { name: 'Ventas de SUC-02' }).getByText('Completada').waitFor();
    await card(page, 'SUC-02').getByText('Cajas: 1').waitFor();
    const reported = (await branches(page)).find((b) => b.code === 'SUC-02')!;
    expect(reported.last_import_at).not.toBeNull();
    const sales = (await invoke(page, 'list_branch_sales', { branchCode: 'SUC-02', limit: 50 })) as { total_usd: number }[];
    expect(sales.map((s) => s.total_usd)).toEqual([25]);
    await keepShots(page, 'branches-imported');
  });
});

async function variantUuid(page: Page, branchId: number, sku: string): Promise<string> {
  const items = (await invoke(page, 'get_branch_inventory', { branchId })) as { sku: string; variant_uuid: string }[];
  const found = items.find((i) => i.sku === sku);
  if (!found) throw new Error(`No existe la variante ${sku} en la sucursal`);
  return found.variant_uuid;
}

async function waitForText(page: Page, text: string): Promise<void> {
  await page.getByText(text, { exact: true }).first().waitFor();
}

async function waitForPressed(page: Page, code: string): Promise<void> {
  await page.locator('.branch-card[aria-pressed="true"]').filter({ hasText: code }).waitFor();
}
