// Every back-office screen on a store with something in each list, at a
// till's widths (1024x768, 1200x700, 1366x768) and on a phone (390x844): no
// table, tab bar or page scrolls sideways, every button, tab and field lies
// inside the window and the box it sits in, the buttons of the tables and
// the tabs take clicks where they are, and at a till's widths no field's
// hint is cut. Screenshots of each screen at each size are kept in
// test-output/ (fit-<screen>-<width>.png).
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { goTo } from './cashSetup';
import { PHONE, TILL, TILL_NARROW, TILL_WIDE, expectClickable, expectFits, keepFitShot, resize, type Size } from './fitChecks';
import { FIT_TEST_MS, LONG_CUSTOMER, SELLER, readyBusyStore } from './fitSetup';
import { openPage, saveScreenshot, startProgram, type Browser, type Program } from './harness';

const SIZES: Size[] = [TILL_NARROW, TILL, TILL_WIDE, PHONE];

/** One state of a screen: how a person reaches it, and what they wait for before reading it. */
interface ScreenPart {
  name: string;
  open?: (page: Page) => Promise<void>;
  ready: (page: Page) => Promise<void>;
  /** More a person expects of it at this size. */
  check?: (page: Page, size: Size) => Promise<void>;
}

const table = (page: Page, name: string): Locator => page.getByRole('table', { name, exact: true });
const rowOf = (page: Page, name: string, text: string): Locator => table(page, name).getByRole('row').filter({ hasText: text });

/** The lines a text is laid out on, read from the boxes of its text. */
function lineCount(locator: Locator): Promise<number> {
  return locator.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top))).size;
  });
}

async function subtab(page: Page, label: string): Promise<void> {
  await page.getByRole('tab', { name: label, exact: true }).click();
  await page.getByRole('tab', { name: label, exact: true, selected: true }).waitFor();
}

async function branchTab(page: Page, label: RegExp): Promise<void> {
  const detail = page.getByRole('region', { name: /^SUC-01 · / });
  if (!(await detail.isVisible())) await page.locator('.branch-card').filter({ hasText: 'SUC-01' }).click();
  await detail.getByRole('tab', { name: label }).click();
  await detail.getByRole('tab', { name: label, selected: true }).waitFor();
}

/** A test: a view, the name its screenshots carry, and the states of it to measure. */
const SCREENS: { title: string; view: string; shot: string; parts: ScreenPart[] }[] = [
  {
    title: 'Caja',
    view: 'Caja',
    shot: 'cash',
    parts: [
      {
        name: 'sales',
        ready: async (page) => {
          await rowOf(page, 'Últimas Ventas', LONG_CUSTOMER).waitFor();
          await rowOf(page, 'Auditoría de Cierres', 'Faltan cinco dólares').waitFor();
        },
        check: async (page) => {
          // PDF and print on all four sales, the void on the three completed ones.
          const sales = table(page, 'Últimas Ventas');
          expect(await expectClickable(sales.getByRole('button', { name: 'PDF' }))).toBe(4);
          expect(await expectClickable(sales.getByRole('button', { name: 'Imprimir' }))).toBe(4);
          expect(await expectClickable(sales.getByRole('button', { name: 'Anular' }))).toBe(3);
          // The register of each sale reads on one line, wherever it stands.
          const places = sales.getByText('SUC-01 · Caja #1', { exact: true }).filter({ visible: true });
          await expect.poll(() => places.count()).toBe(4);
          for (let i = 0; i < 4; i++) await expect.poll(() => lineCount(places.nth(i))).toBe(1);
          // The closing's layaway lines (cash dollars and Pago Móvil) stay inside the audit.
          const audit = table(page, 'Auditoría de Cierres');
          expect(await expectClickable(audit.getByRole('button', { name: 'PDF' }))).toBe(1);
          await expect.poll(() => audit.getByText(/^Abonos de apartados/).filter({ visible: true }).count()).toBe(2);
        },
      },
    ],
  },
  {
    title: 'Inventario: catálogo, ingreso, mayor y etiquetas',
    view: 'Inventario',
    shot: 'inventory',
    parts: [
      {
        name: 'catalog',
        open: (page) => subtab(page, 'Catálogo'),
        ready: (page) => rowOf(page, 'Catálogo de productos', 'Jean Clásico Azul').waitFor(),
        check: async (page) => {
          // All eight subtabs lie in the window and take clicks, also on a phone.
          expect(await expectClickable(page.getByRole('tablist', { name: 'Secciones del inventario' }).getByRole('tab'))).toBe(8);
        },
      },
      {
        name: 'restock',
        open: (page) => subtab(page, 'Ingreso de Mercancía'),
        ready: (page) => page.getByText('Factura #0482 - Distribuidora Centro', { exact: true }).first().waitFor(),
      },
      {
        name: 'wholesale',
        open: (page) => subtab(page, 'Precios al Mayor'),
        ready: (page) => rowOf(page, 'Precios al mayor', 'Blusa Seda Roja').waitFor(),
      },
      {
        name: 'labels',
        open: (page) => subtab(page, 'Etiquetas'),
        ready: (page) => page.getByRole('heading', { name: /^2\. Cola de Impresión/ }).waitFor(),
      },
    ],
  },
  {
    title: 'Inventario: categorías, cambios, apartados y kardex',
    view: 'Inventario',
    shot: 'inventory',
    parts: [
      {
        name: 'categories',
        open: (page) => subtab(page, 'Categorías'),
        ready: (page) => rowOf(page, 'Categorías', 'Pantalones').waitFor(),
      },
      {
        name: 'exchanges',
        open: (page) => subtab(page, 'Cambios de Talla'),
        ready: (page) => page.getByRole('button', { name: 'Procesar Cambio de Talla' }).waitFor(),
      },
      {
        name: 'layaways',
        open: (page) => subtab(page, 'Apartados / Abonos'),
        ready: (page) => page.getByText('Ana Lucía Rodríguez', { exact: false }).first().waitFor(),
      },
      {
        name: 'kardex',
        open: (page) => subtab(page, 'Kardex'),
        ready: (page) => rowOf(page, 'Kardex', 'Factura #0482').first().waitFor(),
      },
    ],
  },
  {
    title: 'Ventas',
    view: 'Ventas',
    shot: 'sales',
    // Below 1024 px the range's sales are cards, each with its receipt's PDF button.
    parts: [
      {
        name: 'month',
        ready: (page) => page.getByLabel('Ventas del rango', { exact: true }).getByRole('button', { name: /^PDF / }).nth(2).waitFor(),
      },
    ],
  },
  {
    title: 'Personal',
    view: 'Personal',
    shot: 'employees',
    parts: [{ name: 'team', ready: (page) => rowOf(page, 'Comisiones del período', SELLER).waitFor() }],
  },
  {
    title: 'Gastos',
    view: 'Gastos',
    shot: 'expenses',
    parts: [{ name: 'list', ready: (page) => page.getByText('Flete de mercancía desde Valencia').first().waitFor() }],
  },
  {
    title: 'Cashea',
    view: 'Cashea',
    shot: 'cashea',
    parts: [{ name: 'receivables', ready: (page) => rowOf(page, 'Cuentas por Cobrar Cashea', 'CSH-2001').waitFor() }],
  },
  {
    title: 'Sucursales',
    view: 'Sucursales',
    shot: 'branches',
    parts: [
      {
        name: 'stock',
        open: (page) => branchTab(page, /^Inventario/),
        ready: (page) => rowOf(page, 'Inventario de SUC-01', 'JEAN-28').waitFor(),
      },
      {
        name: 'sales',
        open: (page) => branchTab(page, /^Ventas Recientes/),
        ready: (page) => rowOf(page, 'Ventas de SUC-01', LONG_CUSTOMER).waitFor(),
      },
      {
        name: 'registers',
        open: (page) => branchTab(page, /^Cajas y Cierres/),
        ready: (page) => rowOf(page, 'Cierres de caja en SUC-01', 'Caja #1').waitFor(),
      },
    ],
  },
  {
    title: 'Config',
    view: 'Config',
    shot: 'settings',
    parts: [
      {
        name: 'all',
        ready: async (page) => {
          await page.getByRole('heading', { name: 'Respaldos Cifrados (.krva) y Migración a Nueva PC' }).waitFor();
          await page.getByRole('button', { name: 'Guardar Red' }).waitFor();
        },
      },
    ],
  },
];

// The tests only look, so they share one program, browser and store: making
// the store is most of a test's time. Each test starts from the sidebar.
describe("back-office screens at a till's width and on a phone", { timeout: FIT_TEST_MS }, () => {
  let program: Program | undefined;
  let browser: Browser | undefined;

  beforeAll(async () => {
    program = await startProgram();
    browser = await openPage(program);
    await readyBusyStore(browser.page);
  }, FIT_TEST_MS);

  afterAll(async () => {
    const foreign = browser?.foreignRequests ?? [];
    await browser?.close();
    await program?.stop();
    expect(foreign, 'la página no pide nada a otros hosts').toEqual([]);
  });

  for (const screen of SCREENS) {
    const title = `${screen.title}: nothing scrolls sideways and every action is in reach`;
    it(title, async () => {
      if (!browser || !program) throw new Error('sin programa ni navegador');
      const page = browser.page;
      try {
        await resize(page, TILL_NARROW);
        await goTo(page, screen.view);
        for (const part of screen.parts) {
          await resize(page, TILL_NARROW);
          await part.open?.(page);
          for (const size of SIZES) {
            const what = `${screen.view} · ${part.name} at ${size.width}x${size.height}`;
            await resize(page, size);
            await part.ready(page);
            await expectFits(page, what, size.width >= 1024);
            await expectClickable(page.locator('main table button:enabled'));
            await part.check?.(page, size);
            await keepFitShot(page, `${screen.shot}-${part.name}`, size, true);
          }
        }
      } catch (e) {
        await saveScreenshot(page, title);
        const log = program.stderr().trim();
        if (log && e instanceof Error) e.message += `\n--- stderr del programa ---\n${log}`;
        throw e;
      }
    });
  }
});
