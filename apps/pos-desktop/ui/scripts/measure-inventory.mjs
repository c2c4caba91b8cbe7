// Measures the inventory screen on a store of 50,000 variants (10,000
// garments in five sizes, imported through `bulk_import_products`) in
// Debian's headless Chromium, and prints the medians of:
//   - opening the inventory (click on "Inventario") to the first catalogue row drawn;
//   - a keystroke in a filter box to the filtered list drawn: the merchandise
//     entry search (at most 60 hits) and the wholesale product filter (a
//     table of every product left);
//   - opening the exchanges subtab, whose two variant choices cover every variant.
// Goals: first paint under 1 s, a keystroke under 100 ms. Times are taken
// inside the page (performance.now() to the next animation frame after the
// change). Not a test: nothing is asserted.
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-inventory.mjs [runs]
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const exe = process.env.CARBUNEX_EXE;
if (!exe) throw new Error('CARBUNEX_EXE debe indicar el ejecutable carbunex compilado.');
const runs = Number(process.argv[2] ?? 15);
const PRODUCTS = 10_000;
const SIZES = ['XS', 'S', 'M', 'L', 'XL'];
const BATCH_PRODUCTS = 1_000;
const barcodeOf = (p, s) => `2${String(p * SIZES.length + s).padStart(12, '0')}`;

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const home = await mkdtemp(path.join(tmpdir(), 'carbunex-inventory-'));
const child = spawn(exe, ['--web-ui', '--port', '0'], {
  env: { ...process.env, LOCALAPPDATA: home, CARBUNEX_NO_OPEN: '1', CARBUNEX_BCV_URL: 'http://127.0.0.1:9/', CARBUNEX_RATE_API_URL: 'http://127.0.0.1:9/' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => child.once('exit', resolve));
const line = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
child.stdout.resume();
const url = line.replace('CARBUNEX web UI: ', '').trim();

const browser = await chromium.launch({
  executablePath: process.env.CARBUNEX_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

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

try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
  page.setDefaultTimeout(180_000);
  await page.goto(url);

  const invoke = (cmd, args = {}) =>
    page.evaluate(async ({ cmd, args }) => {
      const token = new URLSearchParams(window.location.search).get('token') ?? '';
      const res = await fetch('/__invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Carbunex-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      const envelope = await res.json();
      if (!envelope.ok) throw new Error(`${cmd}: ${envelope.error}`);
      return envelope.result;
    }, { cmd, args });

  // The owner's first login, with the forced PIN change.
  await page.locator('[role="option"][title="Dueño / Administrador"]').click();
  await page.getByLabel('PIN', { exact: true }).fill('6318');
  await page.getByLabel('PIN', { exact: true }).press('Enter');
  const pinDialog = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
  await pinDialog.getByLabel('PIN actual').fill('6318');
  await pinDialog.getByLabel('Nuevo PIN').fill('2580');
  await pinDialog.getByRole('button', { name: 'Guardar Nuevo PIN' }).click();
  await pinDialog.waitFor({ state: 'detached' });

  const importStarted = performance.now();
  for (let first = 0; first < PRODUCTS; first += BATCH_PRODUCTS) {
    const items = [];
    for (let p = first; p < first + BATCH_PRODUCTS; p++) {
      SIZES.forEach((size, s) => {
        items.push({
          name: `Prenda ${p}`, sku: `PR-${p}-${size}`, barcode: barcodeOf(p, s), category: `Categoría ${p % 12}`,
          brand: `Marca ${p % 40}`, cost_usd: 4, price_list1_usd: 10 + (p % 50), price_list2_usd: null, size,
          color: 'Negro', stock: 1000, min_stock: 0,
        });
      });
    }
    const result = await invoke('bulk_import_products', { items, duplicateMode: 'skip', autoBarcode: false });
    if (result.errors.length) throw new Error(result.errors.join('\n'));
  }
  console.log(`import: ${PRODUCTS * SIZES.length} variantes en ${((performance.now() - importStarted) / 1000).toFixed(1)} s`);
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

  const listing = [];
  for (let i = 0; i < runs; i++) {
    listing.push(
      await page.evaluate(async () => {
        const token = new URLSearchParams(window.location.search).get('token') ?? '';
        const t0 = performance.now();
        const res = await fetch('/__invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Carbunex-Token': token },
          body: JSON.stringify({ cmd: 'list_products_with_variants', args: {} }),
        });
        await res.text();
        return performance.now() - t0;
      }),
    );
  }

  const report = (label, list, goal) =>
    console.log(`${label}: mediana ${median(list).toFixed(1)} ms${goal ? ` (meta < ${goal} ms)` : ''} · ${list.map((t) => t.toFixed(0)).join(', ')}`);
  report('abrir el inventario → primera fila del catálogo', opening, 1000);
  console.log(`  de ello, list_products_with_variants leído entero: mediana ${median(listing).toFixed(1)} ms`);
  report('tecla en la búsqueda de Ingreso de Mercancía → lista nueva', restockTyping, 100);
  report('tecla sin resultados (recorre las 50.000 variantes) → lista vacía', restockMiss, 100);
  report('tecla en el filtro de Precios al Mayor → tabla nueva', wholesaleTyping, 100);
  report('abrir Cambios de Talla (dos elecciones entre 50.000 variantes)', exchanges);
} finally {
  await browser.close();
  child.kill('SIGTERM');
  await exited;
  await rm(home, { recursive: true, force: true });
}
