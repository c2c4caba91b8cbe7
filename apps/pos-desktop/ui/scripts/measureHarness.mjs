// What the measuring scripts share: the program started with the page on a
// fresh data folder, Debian's headless Chromium, the owner's first login,
// calls to the core's commands from inside the page, a store of garments
// imported in batches, and the medians printed. Not a test: nothing here
// asserts anything.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

// The compiled carbunex named by CARBUNEX_EXE; without it nothing can be measured.
export function programPath() {
  const exe = process.env.CARBUNEX_EXE;
  if (!exe) throw new Error('CARBUNEX_EXE debe indicar el ejecutable carbunex compilado.');
  return exe;
}

// The number of runs: the script's first argument, else `fallback`.
export const runsArg = (fallback) => Number(process.argv[2] ?? fallback);

export const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Prints a list of times in milliseconds with its median and, when given, the goal.
export const report = (label, list, goal) =>
  console.log(`${label}: mediana ${median(list).toFixed(1)} ms${goal ? ` (meta < ${goal} ms)` : ''} · ${list.map((t) => t.toFixed(0)).join(', ')}`);

// The exchange-rate sources point at a closed port, so no run waits on the internet.
export const offlineRates = { CARBUNEX_BCV_URL: 'http://127.0.0.1:9/', CARBUNEX_RATE_API_URL: 'http://127.0.0.1:9/' };

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CARBUNEX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

const PAGE_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };

// CARBUNEX_PAGE_DIR names another build of the page (a `dist/` folder): its
// files are served in place of the program's own, while the commands still
// reach the program, so two versions of the page are compared on one program.
async function servePageFrom(page, dir) {
  await page.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === '/__invoke') return route.continue();
    const file = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    try {
      const body = await readFile(path.join(dir, file));
      return route.fulfill({ body, contentType: PAGE_TYPES[path.extname(file)] ?? 'application/octet-stream' });
    } catch {
      return route.fulfill({ status: 404, body: '' });
    }
  });
}

// Starts `carbunex --web-ui` on a fresh data folder and the browser, opens a
// page on the program's address and hands it to `measure`; the browser, the
// program and the folder are gone when it returns or throws.
export async function measureInPage({ folderPrefix, timeout }, measure) {
  const exe = programPath();
  const home = await mkdtemp(path.join(tmpdir(), folderPrefix));
  const child = spawn(exe, ['--web-ui', '--port', '0'], {
    env: { ...process.env, LOCALAPPDATA: home, CARBUNEX_NO_OPEN: '1', ...offlineRates },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const line = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  child.stdout.resume();
  const url = line.replace('CARBUNEX web UI: ', '').trim();

  let browser;
  try {
    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
    page.setDefaultTimeout(timeout);
    if (process.env.CARBUNEX_PAGE_DIR) await servePageFrom(page, process.env.CARBUNEX_PAGE_DIR);
    await page.goto(url);
    await measure(page);
  } finally {
    await browser?.close();
    child.kill('SIGTERM');
    await exited;
    await rm(home, { recursive: true, force: true });
  }
}

// The owner's first login, with the forced PIN change.
export async function ownerFirstLogin(page) {
  await page.locator('[role="option"][title="Dueño / Administrador"]').click();
  await page.getByLabel('PIN', { exact: true }).fill('6318');
  await page.getByLabel('PIN', { exact: true }).press('Enter');
  const pinDialog = page.getByRole('dialog', { name: 'Cambiar PIN de Acceso' });
  await pinDialog.getByLabel('PIN actual').fill('6318');
  await pinDialog.getByLabel('Nuevo PIN').fill('2580');
  await pinDialog.getByRole('button', { name: 'Guardar Nuevo PIN' }).click();
  await pinDialog.waitFor({ state: 'detached' });
}

// Calls one of the core's commands from inside the page, with its token;
// a refused command throws with the core's message.
export const invokerFor = (page) => (cmd, args = {}) =>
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

// The garment store: PRODUCTS garments in every size, each variant with its own barcode.
export const PRODUCTS = 10_000;
export const SIZES = ['XS', 'S', 'M', 'L', 'XL'];
const BATCH_PRODUCTS = 1_000;
export const barcodeOf = (p, s) => `2${String(p * SIZES.length + s).padStart(12, '0')}`;

// Imports the garment store through `bulk_import_products` and prints how long it took.
export async function importGarments(invoke) {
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
}

// How long the core's catalogue answer alone takes, read whole, over `runs` calls.
export async function timeCatalogueListing(page, runs) {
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
  return listing;
}
