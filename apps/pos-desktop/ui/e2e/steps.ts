// Steps the end-to-end tests share, written as a person does them.

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

export const OWNER_ROW = '[role="option"][title="Dueño / Administrador"]';
export const INITIAL_PIN = '6318';

/** Calls a command the way the page does, through the program's own bridge. */
export async function invoke(page: Page, cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const envelope = await page.evaluate(
    async ({ cmd, args }) => {
      const token = new URLSearchParams(window.location.search).get('token') ?? '';
      const res = await fetch('/__invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Carbunex-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      return (await res.json()) as { ok: boolean; result?: unknown; error?: string };
    },
    { cmd, args },
  );
  if (!envelope.ok) throw new Error(`${cmd}: ${envelope.error}`);
  return envelope.result;
}

export async function typePinAndEnter(page: Page, pin: string): Promise<void> {
  const field = page.getByLabel('PIN', { exact: true });
  await field.fill(pin);
  await field.press('Enter');
}

export async function loginAs(page: Page, rowSelector: string, pin: string): Promise<void> {
  await page.locator(rowSelector).click();
  await typePinAndEnter(page, pin);
}

/** The dialog that opens by itself while the user still has the initial PIN. */
export async function changeForcedPin(page: Page, currentPin: string, newPin: string): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
  await dialog.waitFor();
  await dialog.getByLabel('PIN actual').fill(currentPin);
  await dialog.getByLabel('Nuevo PIN').fill(newPin);
  await dialog.getByRole('button', { name: 'Guardar Nuevo PIN' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The owner's first login on a fresh store, ending with a new PIN. */
export async function firstOwnerLogin(page: Page, newPin: string): Promise<void> {
  await loginAs(page, OWNER_ROW, INITIAL_PIN);
  await changeForcedPin(page, INITIAL_PIN, newPin);
}

export async function logout(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Salir' }).click();
  await page.getByRole('button', { name: 'Entrar a CARBUNEX' }).waitFor();
}

export async function sidebarEntries(page: Page): Promise<string[]> {
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });
  await nav.waitFor();
  return (await nav.getByRole('button').allTextContents()).map((t) => t.trim());
}

export async function openView(page: Page, sidebarLabel: string): Promise<void> {
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: sidebarLabel, exact: true }).click();
}

export async function expectToast(page: Page, text: string): Promise<void> {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor();
  expect(await page.getByRole('status').filter({ hasText: text }).count()).toBeGreaterThan(0);
}
