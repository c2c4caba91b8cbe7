// Measures the spreadsheet import dialog in Debian's headless Chromium: a
// 10,000-row .xlsx (Spanish headers in a shop's own order, decimal commas as
// text, prices in bolivars) picked in the dialog, from the file input's
// change to the mapping step drawn with every row read, mapped and previewed.
// Prints the median and, per run, the longest stretch the page's own thread
// was blocked (long tasks), which shows the reading happens off that thread.
// Goal: under 3 s. Not a test: nothing is asserted.
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-import.mjs [runs]
import * as XLSX from '@e965/xlsx';
import { measureInPage, median, ownerFirstLogin, runsArg } from './measureHarness.mjs';

const runs = runsArg(9);
const ROWS = 10_000;

function workbookBase64() {
  const rows = [['Existencia', 'Descripción', 'Código', 'Precio Bs', 'Categoría', 'Talla', 'Color', 'Costo Bs', 'Marca']];
  for (let i = 0; i < ROWS; i++) {
    rows.push([i % 40, `Prenda de prueba ${i}`, `IMP-${i}`, `${400 + (i % 300)},50`, `Categoría ${i % 12}`, ['S', 'M', 'L'][i % 3], 'Negro', 180 + (i % 90), `Marca ${i % 25}`]);
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'Inventario');
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
}

await measureInPage({ folderPrefix: 'carbunex-import-', timeout: 120_000 }, async (page) => {
  await ownerFirstLogin(page);

  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Inventario', exact: true }).click();
  await page.getByRole('button', { name: 'Importar Excel / CSV' }).click();
  const dialog = page.getByRole('dialog', { name: 'Importación Masiva desde Excel o CSV' });
  await dialog.getByRole('button', { name: 'Elegir Archivo' }).waitFor();

  // The file lives in the page as a Blob; each run hands it to the input as a pick does.
  await page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    window.__measureFile = new File([bytes], 'inventario-10000.xlsx');
  }, workbookBase64());

  const times = [];
  const blocked = [];
  for (let i = 0; i < runs; i++) {
    const [elapsed, longest] = await page.evaluate((rows) => new Promise((resolve) => {
      const tasks = [];
      const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
      try {
        observer.observe({ type: 'longtask' });
      } catch {
        // no long-task timing in this browser
      }
      const input = document.querySelector('[role="dialog"] input[type="file"]');
      const picked = new DataTransfer();
      picked.items.add(window.__measureFile);
      input.files = picked.files;
      const ready = () =>
        (document.querySelector('[role="dialog"]')?.textContent ?? '').includes(`· ${rows} fila(s) leída(s)`) &&
        [...document.querySelectorAll('[role="dialog"] button')].some((b) => b.textContent === `Importar ${rows} Producto(s)`);
      const t0 = performance.now();
      input.dispatchEvent(new Event('change', { bubbles: true }));
      const check = () => {
        if (!ready()) return requestAnimationFrame(check);
        requestAnimationFrame(() => {
          const elapsed = performance.now() - t0;
          observer.disconnect();
          resolve([elapsed, tasks.length ? Math.max(...tasks) : 0]);
        });
      };
      check();
    }), ROWS);
    times.push(elapsed);
    blocked.push(longest);
    await dialog.getByRole('button', { name: 'Cambiar archivo' }).click();
    await dialog.getByRole('button', { name: 'Elegir Archivo' }).waitFor();
  }

  console.log(
    `.xlsx de ${ROWS} filas leído y asignado → paso de columnas: mediana ${median(times).toFixed(0)} ms (meta < 3000 ms) · ${times.map((t) => t.toFixed(0)).join(', ')}`,
  );
  console.log(`  tarea más larga del hilo de la página por lectura: mediana ${median(blocked).toFixed(0)} ms · ${blocked.map((t) => t.toFixed(0)).join(', ')}`);
});
