// Measures the inventory screen on a store of 50,000 variants (10,000
// garments in five sizes, imported through `bulk_import_products`) in
// Debian's headless Chromium, and prints the medians of:
//   - opening the inventory (click on "Inventario") to the first catalogue row drawn;
//   - a keystroke in a filter box to the filtered list drawn: the catalogue
//     filter (digits typed and erased one at a time; goal under 50 ms), the
//     merchandise entry search (at most 60 hits) and the wholesale product
//     filter (a table of every product left);
//   - opening the exchanges subtab, whose two variant choices cover every variant.
// Goals: first paint under 1 s, a keystroke under 100 ms. Times are taken
// inside the page (performance.now() to the next animation frame after the
// change). Not a test: nothing is asserted.
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-inventory.mjs [runs]
// (each run types and erases four digits in the catalogue filter: 8 keystrokes)
import {
  importGarments, invokerFor, measureInPage, median, ownerFirstLogin, PRODUCTS, report, runsArg, timeCatalogueListing,
} from './measureHarness.mjs';

const runs = runsArg(15);

// Sets a box's text the way typing does (React listens to "input"), and
// resolves with the time to the frame after `changed()` first holds.
function keystrokeIn(selector, text, changedScript) {
  return `new Promise((resolve) => {
    const box = document.querySelector(${JSON.stringify(selector)});
    if (box.value === ${JSON.stringify(text)}) return resolve(0);
    const changed = ${changedScript};
    const before = changed.snapshot();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const t0 = performance.now();
    setter.call(box, ${JSON.stringify(text)});
    box.dispatchEvent(new Event('input', { bubbles: true }));
    const check = () => (changed.snapshot() !== before ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
    check();
  })`;
}

await measureInPage({ folderPrefix: 'carbunex-inventory-', timeout: 180_000 }, async (page) => {
  await ownerFirstLogin(page);
  await importGarments(invokerFor(page));
  await page.reload();
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });
  await nav.getByRole('button', { name: 'Caja', exact: true }).click();

  const clickNavAndWait = (label, readyScript) =>
    page.evaluate(`new Promise((resolve) => {
      const button = [...document.querySelectorAll('nav[aria-label="Navegación principal"] button')].find((b) => b.textContent?.trim() === ${JSON.stringify(label)});
      const ready = () => ${readyScript};
      const t0 = performance.now();
      button.click();
      const check = () => (ready() ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
      check();
    })`);

  // 1. Opening the inventory: from another view to the first catalogue row drawn.
  const opening = [];
  for (let i = 0; i < runs; i++) {
    await nav.getByRole('button', { name: 'Caja', exact: true }).click();
    await page.locator('.catalogue-name').first().waitFor({ state: 'detached' });
    opening.push(await clickNavAndWait('Inventario', `document.querySelector('.catalogue-name') !== null`));
  }

  // 1b. Keystrokes in the catalogue's filter box (a virtualised table of every
  // product left): from "prenda " (every product) a four-digit number is typed
  // one digit at a time and then erased one digit at a time, so each keystroke
  // changes the list (1111, 111, 11, 1 products and back to 10,000).
  const catalogueBox = 'input[aria-label="Filtrar catálogo"]';
  await page.locator(catalogueBox).waitFor();
  const shownRows = `{ snapshot: () => (document.querySelector('.catalogue-filter-count')?.textContent ?? '') + (document.querySelector('.catalogue-name')?.textContent ?? '') }`;
  const catalogueTyping = [];
  await page.evaluate(keystrokeIn(catalogueBox, 'prenda ', shownRows));
  for (let i = 0; i < runs; i++) {
    const digits = String(1000 + ((i * 613) % 9000));
    const texts = [];
    for (let k = 1; k <= digits.length; k++) texts.push(`prenda ${digits.slice(0, k)}`);
    for (let k = digits.length - 1; k >= 0; k--) texts.push(`prenda ${digits.slice(0, k)}`);
    for (const text of texts) catalogueTyping.push(await page.evaluate(keystrokeIn(catalogueBox, text, shownRows)));
  }
  await page.evaluate(keystrokeIn(catalogueBox, '', shownRows));

  // 2. A keystroke in the merchandise entry search (60 hits at most).
  await page.getByRole('tab', { name: 'Ingreso de Mercancía' }).click();
  const restockBox = 'input[aria-label="Buscar mercancía"]';
  await page.locator(restockBox).waitFor();
  const firstHit = `{ snapshot: () => document.querySelector('[aria-label="Resultados de mercancía"]')?.textContent ?? '' }`;
  const restockTyping = [];
  for (let i = 0; i < runs; i++) {
    const text = i % 2 === 0 ? `prenda ${(i * 613) % PRODUCTS}` : `pr-${(i * 397) % PRODUCTS}-`;
    restockTyping.push(await page.evaluate(keystrokeIn(restockBox, text, firstHit)));
  }
  // A text that matches nothing scans every variant.
  const restockMiss = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(keystrokeIn(restockBox, 'prenda 1', firstHit));
    restockMiss.push(await page.evaluate(keystrokeIn(restockBox, `zz${i}`, firstHit)));
  }

  // 3. A keystroke in the wholesale filter (a table of every product left).
  await page.getByRole('tab', { name: 'Precios al Mayor' }).click();
  const wholesaleBox = 'input[placeholder="Buscar producto, categoría o SKU..."]';
  await page.locator(wholesaleBox).waitFor();
  const applyCount = `{ snapshot: () => [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Aplicar ('))?.textContent ?? '' }`;
  const wholesaleTyping = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(keystrokeIn(wholesaleBox, '', applyCount));
    wholesaleTyping.push(await page.evaluate(keystrokeIn(wholesaleBox, `prenda ${(i * 53) % 100}`, applyCount)));
  }

  // 4. Opening the exchanges subtab: two variant choices over 50,000 variants.
  const exchanges = [];
  for (let i = 0; i < Math.min(runs, 7); i++) {
    await page.getByRole('tab', { name: 'Catálogo' }).click();
    exchanges.push(
      await page.evaluate(`new Promise((resolve) => {
        const tab = [...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent === 'Cambios de Talla');
        const t0 = performance.now();
        tab.click();
        const check = () => (document.querySelector('form[aria-labelledby="exchange-title"]') ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check));
        check();
      })`),
    );
  }

  const listing = await timeCatalogueListing(page, runs);

  report('abrir el inventario → primera fila del catálogo', opening, 1000);
  console.log(`  de ello, list_products_with_variants leído entero: mediana ${median(listing).toFixed(1)} ms`);
  report('tecla en el filtro del Catálogo → tabla nueva', catalogueTyping, 50);
  report('tecla en la búsqueda de Ingreso de Mercancía → lista nueva', restockTyping, 100);
  report('tecla sin resultados (recorre las 50.000 variantes) → lista vacía', restockMiss, 100);
  report('tecla en el filtro de Precios al Mayor → tabla nueva', wholesaleTyping, 100);
  report('abrir Cambios de Talla (dos elecciones entre 50.000 variantes)', exchanges);
});
