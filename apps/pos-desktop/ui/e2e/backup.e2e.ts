// The settings' encrypted backup against the real program: the owner
// exports the store to a .krva file and restores it, on the same PC over
// later changes and on a new PC. Outcomes are read back from the core.

import { existsSync, readdirSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect } from 'vitest';
import { OWNER_PIN, keepShots, readyStore } from './cashSetup';
import { patchSettings } from './counterSetup';
import { e2e, openPage, startProgram, type Browser } from './harness';
import { OWNER_ROW, expectToast, firstOwnerLogin, invoke, loginAs, logout, openView, seedProducts } from './steps';

const CONFIRMATION = '¿Seguro que desea restaurar este paquete .krva? Se reemplazarán los datos actuales de la tienda.';

const TARGET_PLACEHOLDER = 'Archivo o carpeta de destino (vacío = carpeta Descargas de tu dispositivo)';

const section = (page: Page) => page.getByRole('region', { name: 'Respaldos Cifrados (.krva) y Migración a Nueva PC' });

async function skus(page: Page): Promise<string[]> {
  const products = (await invoke(page, 'list_products_with_variants')) as { variants: { sku: string }[] }[];
  return products.flatMap((p) => p.variants.map((v) => v.sku)).sort();
}

async function storeName(page: Page): Promise<string> {
  return ((await invoke(page, 'get_store_settings')) as { store_name: string }).store_name;
}

/** Exports from the section to `file` and returns the notice. */
async function exportTo(page: Page, file: string): Promise<void> {
  await section(page).getByPlaceholder(TARGET_PLACEHOLDER).fill(file);
  await section(page).getByRole('button', { name: 'Exportar Respaldo Cifrado (.krva)' }).click();
  await expectToast(page, `Descargado en Descargas: ${file}`);
}

/** Restores `file` from the section, accepting the confirmation. */
async function restoreFrom(page: Page, file: string): Promise<void> {
  await section(page).getByPlaceholder('Pegue ruta completa del archivo .krva a restaurar').fill(`  ${file} `);
  const asked: string[] = [];
  page.once('dialog', (dialog) => {
    asked.push(dialog.message());
    void dialog.accept();
  });
  await section(page).getByRole('button', { name: 'Importar Paquete de Migración (.krva)' }).click();
  await expectToast(page, 'Datos migrados correctamente.');
  expect(asked).toEqual([CONFIRMATION]);
  // The restored store has its own accounts: the page is back at the login.
  await page.getByRole('button', { name: 'Entrar a CARBUNEX' }).waitFor();
}

/** After a restore the accounts are the backup's: the owner logs in with the backup's PIN. */
async function backInAs(page: Page, pin: string): Promise<void> {
  await loginAs(page, OWNER_ROW, pin);
  await page.getByRole('button', { name: 'Salir' }).waitFor();
}

async function withTempFolder(body: (folder: string) => Promise<void>): Promise<void> {
  const folder = await mkdtemp(path.join(tmpdir(), 'carbunex-krva-'));
  try {
    await body(folder);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

describe('encrypted backup', () => {
  e2e('the owner exports a backup and restores it over later changes; a cancelled restore changes nothing', async ({ page }) => {
    await withTempFolder(async (folder) => {
      await readyStore(page);
      await patchSettings(page, { store_name: 'Boutique Antes' });
      await page.reload();
      await openView(page, 'Config');
      await section(page).waitFor();
      const file = path.join(folder, 'respaldo-tienda.krva');
      await exportTo(page, file);
      expect(existsSync(file)).toBe(true);
      const before = await skus(page);

      // Later changes: another product and another name.
      await seedProducts(page, [
        { name: 'Gorra Tejida', category: 'Accesorios', price_list1_usd: 9, variants: [{ sku: 'GORRA-U', size: 'Única', color: 'Gris', stock: 6 }] },
      ]);
      await patchSettings(page, { store_name: 'Boutique Después' });
      await expect.poll(() => skus(page)).toContain('GORRA-U');

      // Cancelling the confirmation sends nothing.
      await section(page).getByPlaceholder('Pegue ruta completa del archivo .krva a restaurar').fill(file);
      page.once('dialog', (dialog) => void dialog.dismiss());
      await section(page).getByRole('button', { name: 'Importar Paquete de Migración (.krva)' }).click();
      await expect.poll(() => storeName(page)).toBe('Boutique Después');

      await restoreFrom(page, file);
      await expect.poll(() => storeName(page)).toBe('Boutique Antes');
      await backInAs(page, OWNER_PIN);
      await page.getByRole('banner').getByText('Boutique Antes').waitFor();
      await expect.poll(() => skus(page)).toEqual(before);
      await openView(page, 'Config');
      await section(page).waitFor();
      await keepShots(page, 'settings-backup');
    });
  });

  e2e('while an export or a restore runs both buttons are busy, and a folder gets the generated name', async ({ page }) => {
    await withTempFolder(async (folder) => {
      await readyStore(page);
      await openView(page, 'Config');
      await section(page).waitFor();
      // The command is held on its way to the core until the buttons were checked.
      let release: () => void = () => {};
      const held = new Promise<void>((resolve) => {
        release = resolve;
      });
      const sent: string[] = [];
      await page.route('**/__invoke', async (route) => {
        const body = route.request().postData() ?? '';
        const name = ['export_encrypted_backup_data', 'import_migration_backup'].find((n) => body.includes(`"${n}"`));
        if (name) {
          sent.push(name);
          await held;
        }
        await route.continue();
      });
      const exportButton = section(page).getByRole('button', { name: 'Exportar Respaldo Cifrado (.krva)' });
      const restoreButton = section(page).getByRole('button', { name: 'Importar Paquete de Migración (.krva)' });

      await section(page).getByPlaceholder(TARGET_PLACEHOLDER).fill(`${folder}/`);
      await section(page).getByPlaceholder('Pegue ruta completa del archivo .krva a restaurar').fill(path.join(folder, 'x.krva'));
      await exportButton.click();
      const exporting = section(page).getByRole('button', { name: 'Exportando respaldo...' });
      await expect.poll(() => exporting.isDisabled()).toBe(true);
      await expect.poll(() => exporting.getAttribute('aria-busy')).toBe('true');
      await expect.poll(() => restoreButton.isDisabled()).toBe(true);
      await exporting.click({ force: true });
      await keepShots(page, 'settings-backup-busy');
      release();
      await exportButton.waitFor();
      await expect.poll(() => exportButton.isEnabled()).toBe(true);
      expect(sent).toEqual(['export_encrypted_backup_data']);
      const saved = readdirSync(folder).filter((f) => /^carbunex_respaldo_\d{8}_\d{6}\.krva$/.test(f));
      expect(saved).toHaveLength(1);
      await expectToast(page, `Descargado en Descargas: ${path.join(folder, saved[0])}`);
    });
  });

  e2e('a backup moves the store to a new PC', async ({ page }) => {
    await withTempFolder(async (folder) => {
      await readyStore(page);
      await patchSettings(page, { store_name: 'Boutique Migrada' });
      await openView(page, 'Config');
      const file = path.join(folder, 'migracion.krva');
      await exportTo(page, file);
      const moved = await skus(page);

      const program = await startProgram();
      let browser: Browser | undefined;
      try {
        browser = await openPage(program);
        const newPc = browser.page;
        await firstOwnerLogin(newPc, '1357');
        await expect.poll(() => skus(newPc)).toEqual([]);
        await openView(newPc, 'Config');
        await restoreFrom(newPc, file);
        await expect.poll(() => storeName(newPc)).toBe('Boutique Migrada');
        // the store's own accounts came along: the old PC owner's PIN opens the new PC
        await backInAs(newPc, OWNER_PIN);
        await newPc.getByRole('banner').getByText('Boutique Migrada').waitFor();
        await logout(newPc);
        await loginAs(newPc, OWNER_ROW, OWNER_PIN);
        await newPc.getByRole('button', { name: 'Salir' }).waitFor();
        await expect.poll(() => skus(newPc)).toEqual(moved);
        expect(browser.foreignRequests).toEqual([]);
      } finally {
        await browser?.close();
        await program.stop();
      }
    });
  });
});
