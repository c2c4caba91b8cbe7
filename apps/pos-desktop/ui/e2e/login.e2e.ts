// Login against the real program on a fresh store: the owner account, the
// PIN rules, and the forced change of the initial PIN.
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { INITIAL_PIN, OWNER_ROW, changeForcedPin, loginAs, logout, typePinAndEnter } from './steps';

describe('login', () => {
  e2e('lists the owner and holds back a 3-digit PIN', async ({ page }) => {
    const owner = page.locator(OWNER_ROW);
    await owner.waitFor();
    await expect.poll(() => owner.textContent()).toBe('Administrador');
    await expect.poll(() => owner.getAttribute('aria-selected')).toBe('true');
    await expect.poll(() => page.getByText('Primer ingreso: PIN inicial del Administrador').count()).toBe(1);

    const enter = page.getByRole('button', { name: 'Entrar a CARBUNEX' });
    await typePinAndEnter(page, '631');
    await expect.poll(() => enter.isDisabled()).toBe(true);
    // Enter did not log in: still on the login screen, no header
    await expect.poll(() => page.getByRole('button', { name: 'Salir' }).count()).toBe(0);
  });

  e2e('a wrong PIN shows "PIN incorrecto." and clears the field', async ({ page }) => {
    await loginAs(page, OWNER_ROW, '0000');
    await page.getByRole('alert').filter({ hasText: 'PIN incorrecto.' }).waitFor();
    await expect.poll(() => page.getByLabel('PIN', { exact: true }).inputValue()).toBe('');
    await expect.poll(() => page.getByRole('button', { name: 'Salir' }).count()).toBe(0);
  });

  e2e('6318 logs in and forces the PIN change; the new PIN works after logout', async ({ page }) => {
    await loginAs(page, OWNER_ROW, INITIAL_PIN);
    const dialog = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
    await dialog.waitFor();
    await expect.poll(() => dialog.getByRole('button', { name: 'Cancelar' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 690); // on the dimmed page
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await page.getByText('Seguridad: aún usa el PIN inicial').waitFor();

    await changeForcedPin(page, INITIAL_PIN, '2580');
    await expect.poll(() => page.getByText('Seguridad: aún usa el PIN inicial').count()).toBe(0);

    await logout(page);
    await loginAs(page, OWNER_ROW, INITIAL_PIN);
    await page.getByRole('alert').filter({ hasText: 'PIN incorrecto.' }).waitFor();
    await typePinAndEnter(page, '2580');
    await page.getByRole('button', { name: 'Salir' }).waitFor();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
  });
});
