// The sales counter against the real program: the closed-register banner,
// the barcode scanner and the text search.
import { describe, expect } from 'vitest';
import { e2e } from './harness';
import { JEAN_BARCODE, blurFields, keepScreenshot, readyCounter, scan, typeByHand } from './counterSetup';
import { expectToast } from './steps';

describe('sales counter', () => {
  e2e('without an open register the counter says so and the charge button stays disabled', async ({ page }) => {
    await readyCounter(page, { openRegister: false });
    await page.getByText('Caja cerrada. Abra su turno para registrar ventas.').waitFor();
    await page.getByRole('button', { name: 'Agregar al ticket' }).first().click();
    await page.getByRole('button', { name: 'Efectivo $', exact: true }).click();
    await page.getByRole('button', { name: /^COBRAR VENTA · \$/ }).waitFor();
    await expect.poll(() => page.getByRole('button', { name: /^COBRAR VENTA/ }).isDisabled()).toBe(true);
    await keepScreenshot(page, 'register-closed-1200');

    await page.getByRole('button', { name: 'Abrir Turno de Caja' }).click();
    await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Caja' }).waitFor();
    expect(
      await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Caja' }).getAttribute('class'),
    ).toContain('active');
  });

  e2e('a scanner burst adds the variant; slow typing does not; unknown codes are reported; text search adds another', async ({ page }) => {
    await readyCounter(page);
    const heading = page.getByRole('heading', { name: /Prendas en Cuenta|Catálogo Rápido/ });

    await scan(page, JEAN_BARCODE);
    await page.getByRole('heading', { name: 'Prendas en Cuenta (1)' }).waitFor();
    const table = page.getByRole('table', { name: 'Prendas en cuenta' });
    await table.getByRole('cell', { name: /28 \/ Azul/ }).waitFor();

    // The same characters typed by a person: each one starts the buffer again,
    // so the Enter finds one character and looks nothing up. The burst after
    // it is handled after it, so its notice proves the slow Enter was seen.
    await typeByHand(page, JEAN_BARCODE, 120);
    await scan(page, 'ZZZ999');
    await expectToast(page, 'Código no registrado: ZZZ999');
    await expect.poll(() => heading.textContent()).toBe('Prendas en Cuenta (1)');
    await expect.poll(() => page.getByRole('status').filter({ hasText: 'Código no registrado' }).allTextContents()).toEqual([
      'Código no registrado: ZZZ999×',
    ]);

    // A scan in upper or lower case finds the SKU; a second one adds one more unit.
    await scan(page, 'jean-28');
    await page.getByRole('heading', { name: 'Prendas en Cuenta (2)' }).waitFor();

    const search = page.getByRole('searchbox', { name: 'Buscar producto' });
    await search.fill('blusa');
    const suggestions = page.getByRole('region', { name: 'Sugerencias' });
    await suggestions.getByText('Blusa Seda Roja').waitFor();
    await keepScreenshot(page, 'suggestions-1200');
    await suggestions.getByRole('button', { name: 'S (4)' }).click();
    await page.getByRole('heading', { name: 'Prendas en Cuenta (3)' }).waitFor();
    await expect.poll(() => search.inputValue()).toBe('');
    await table.getByRole('cell', { name: /Blusa Seda Roja/ }).waitFor();

    // Enter in the search field looks a code up and clears the field when found.
    await search.fill('7591234567906');
    await search.press('Enter');
    await page.getByRole('heading', { name: 'Prendas en Cuenta (4)' }).waitFor();
    await expect.poll(() => search.inputValue()).toBe('');
    await blurFields(page);
    await keepScreenshot(page, 'cart-1200');
  });
});
