// Measures the sales counter on a store of 50,000 variants (10,000 garments
// in five sizes, imported through `bulk_import_products`) in Debian's
// headless Chromium, and prints the medians of:
//   - opening the counter (click on "POS") to the first product card drawn;
//   - the scanner's Enter to the line in the cart;
//   - a cart change ("+" on a line) to the new total priced by the core.
// Goals: under 1 s, under 50 ms and under 100 ms. Times are taken inside the
// page (performance.now() to the next animation frame after the change).
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-counter.mjs [runs]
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

const home = await mkdtemp(path.join(tmpdir(), 'carbunex-counter-'));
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

try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
  page.setDefaultTimeout(120_000);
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
        (document.activeElement instanceof HTMLElement) && document.activeElement.blur();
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
    console.log(`${label}: mediana ${median(list).toFixed(1)} ms (meta < ${goal} ms) · ${list.map((t) => t.toFixed(0)).join(', ')}`);
  report('abrir el mostrador → primera tarjeta', opening, 1000);
  console.log(`  de ello, list_products_with_variants leído entero: mediana ${median(listing).toFixed(1)} ms`);
  report('Enter del escáner → línea en el ticket', scanning, 50);
  report('cambio del ticket → total nuevo', repricing, 100);
} finally {
  await browser.close();
  child.kill('SIGTERM');
  await exited;
  await rm(home, { recursive: true, force: true });
}
