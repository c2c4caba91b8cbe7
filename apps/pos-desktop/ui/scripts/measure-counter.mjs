// Measures the sales counter on a store of 50,000 variants (10,000 garments
// in five sizes, imported through `bulk_import_products`) in Debian's
// headless Chromium, and prints the medians of:
//   - opening the counter (click on "POS") to the first product card drawn;
//   - the scanner's Enter to the line in the cart;
//   - a cart change ("+" on a line) to the new total priced by the core.
// Goals: under 300 ms (the catalogue is kept between visits), under 30 ms
// and under 50 ms. Times are taken inside the
// page (performance.now() to the next animation frame after the change).
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-counter.mjs [runs]
//   CARBUNEX_PAGE_DIR=/path/to/dist …   the page from another build of it, to compare two versions
import {
  barcodeOf, importGarments, invokerFor, measureInPage, median, ownerFirstLogin, PRODUCTS, report, runsArg, SIZES,
  timeCatalogueListing,
} from './measureHarness.mjs';

const runs = runsArg(15);

await measureInPage({ folderPrefix: 'carbunex-counter-', timeout: 120_000 }, async (page) => {
  const invoke = invokerFor(page);
  await ownerFirstLogin(page);
  await importGarments(invoke);
  await invoke('open_register', { openingUsd: 0, openingBs: 0 });
  await page.reload();
  await page.locator('.product-card').first().waitFor();

  const nav = page.getByRole('navigation', { name: 'Navegación principal' });

  // 1. Opening the counter: from another view to the first product card drawn.
  const opening = [];
  for (let i = 0; i < runs; i++) {
    await nav.getByRole('button', { name: 'Caja', exact: true }).click();
    await page.locator('.product-card').first().waitFor({ state: 'detached' });
    opening.push(
      await page.evaluate(() => new Promise((resolve) => {
        const pos = [...document.querySelectorAll('nav[aria-label="Navegación principal"] button')].find((b) => b.textContent?.trim() === 'POS');
        const t0 = performance.now();
        pos.click();
        const check = () => (document.querySelector('.product-card') ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
        check();
      })),
    );
  }

  // 2. Scanner: keys sent as a scanner does, timed from the Enter to the new line.
  const scanning = [];
  for (let i = 0; i < runs; i++) {
    const code = barcodeOf((i * 7919) % PRODUCTS, i % SIZES.length);
    scanning.push(
      await page.evaluate((code) => new Promise((resolve) => {
        const heading = () => document.querySelector('.cart-heading')?.textContent ?? '';
        const before = heading();
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
        for (const key of code) document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        const t0 = performance.now();
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
        const check = () => (heading() !== before ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
        check();
      }), code),
    );
  }

  // 3. A cart change to the new total: with a payment line, the total is the core's preview.
  await page.getByRole('region', { name: 'Cobro' }).getByRole('button', { name: 'Efectivo $', exact: true }).click();
  await page.getByRole('region', { name: 'Cobro' }).getByLabel('Monto Efectivo $').fill('1000000');
  await page.getByRole('button', { name: /^COBRAR VENTA · \$/ }).waitFor();
  const repricing = [];
  for (let i = 0; i < runs; i++) {
    repricing.push(
      await page.evaluate(() => new Promise((resolve) => {
        const total = () => document.querySelector('[data-testid="total-usd"]')?.textContent ?? '';
        const before = total();
        const plus = [...document.querySelectorAll('.cart-table .qty-button')].find((b) => b.textContent === '+');
        const t0 = performance.now();
        plus.click();
        const check = () => (total() !== before ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
        check();
      })),
    );
  }

  // How much of the opening is the core's answer alone: the catalogue command, read whole.
  const listing = await timeCatalogueListing(page, runs);

  report('volver al mostrador desde otra vista → primera tarjeta', opening, 300);
  console.log(`  de ello, list_products_with_variants leído entero: mediana ${median(listing).toFixed(1)} ms`);
  report('Enter del escáner → línea en el ticket', scanning, 30);
  report('cambio del ticket → total nuevo', repricing, 50);
});
