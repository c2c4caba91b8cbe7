import * as XLSX from '@e965/xlsx';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type { BulkImportProductRow, BulkImportResultDto } from '../../lib/types';
import { installFakeCore } from '../../test/fakeCore';
import { BulkImportDialog, EMPTY_SHEET } from './BulkImportDialog';
import { DAMAGED } from './readLimits';
import { TEMPLATE_SHEET, templateBase64 } from './template';

const RESULT: BulkImportResultDto = {
  created_products: 2,
  updated_products: 1,
  created_variants: 2,
  updated_variants: 1,
  skipped_rows: 0,
  errors: ['Fila 3 (Gorra): El código de barras ya existe.'],
};

// A ";" CSV as a Spanish-locale spreadsheet program saves it, columns in the shop's own order.
const SHOP_CSV = [
  'Lista de precios junio',
  'Cant;Descripción;Precio Bs;Categoría;Código',
  '3;Franela Niño;480,50;Ropa;FR-1',
  '2;Zapato;1.200,00;Calzado;',
  '5;;100;Ropa;X',
  '1;Gorra;0;Ropa;G',
].join('\r\n');

function csvFile(text: string, name = 'lista.csv'): File {
  return new File([new TextEncoder().encode(text)], name, { type: 'text/csv' });
}

function Host({ dualPrice = false, onImported = () => {}, onClose = () => {} }) {
  const [open, setOpen] = useState(true);
  return (
    <ToastProvider>
      <button type="button" onClick={() => setOpen(true)}>
        Abrir
      </button>
      <BulkImportDialog
        open={open}
        bcvRate={40}
        enableDualPrice={dualPrice}
        onClose={() => {
          setOpen(false);
          onClose();
        }}
        onImported={onImported}
      />
    </ToastProvider>
  );
}

async function pick(user: ReturnType<typeof userEvent.setup>, file: File) {
  await user.upload(screen.getByLabelText('Archivo de productos'), file);
}

const dialog = () => screen.getByRole('dialog', { name: 'Importación Masiva desde Excel o CSV' });
const selectOf = (label: string) => within(dialog()).getByLabelText(label) as HTMLSelectElement;
const selected = (label: string) => selectOf(label).selectedOptions[0].text;

describe('BulkImportDialog', () => {
  it('reads a shop CSV, maps its columns, converts bolivars and imports the complete rows', async () => {
    const user = userEvent.setup();
    const core = installFakeCore({ bulk_import_products: () => RESULT });
    const onImported = vi.fn();
    render(<Host onImported={onImported} />);

    await pick(user, csvFile(SHOP_CSV));
    await within(dialog()).findByText('lista.csv · 4 fila(s) leída(s)');
    expect(selected('Nombre / Descripción *')).toBe('Col B: Descripción');
    expect(selected('Precio Venta (Lista 1) *')).toBe('Col C: Precio Bs');
    expect(selected('Stock / Cantidad')).toBe('Col A: Cant');
    expect(selected('Categoría / Departamento')).toBe('Col D: Categoría');
    expect(selected('Código / SKU / Ref')).toBe('Col E: Código');
    expect(selected('Costo de Compra')).toBe('— No importar —');
    expect(within(dialog()).queryByLabelText('Precio Divisa (Lista 2)')).toBeNull();
    expect(within(dialog()).getByText('2 válida(s)')).toBeInTheDocument();
    expect(within(dialog()).getByText('2 incompleta(s) (se omitirán)')).toBeInTheDocument();

    const preview = within(dialog()).getByRole('table', { name: 'Vista previa de la importación' });
    expect(within(preview).getAllByRole('row')[1]).toHaveTextContent('FR-1Franela NiñoRopaÚnica / Estándar$0,00$480,503');
    expect(within(preview).getAllByRole('row')[2]).toHaveTextContent('AutoZapato');

    await user.click(within(dialog()).getByRole('button', { name: 'Bs (÷ BCV)' }));
    expect(within(preview).getAllByRole('row')[1]).toHaveTextContent('$12,01');
    await user.click(within(dialog()).getByRole('button', { name: 'Omitir filas duplicadas' }));
    await user.click(within(dialog()).getByRole('checkbox', { name: 'Generar código EAN-13 si falta' }));
    await user.click(within(dialog()).getByRole('button', { name: 'Importar 2 Producto(s)' }));

    await within(dialog()).findByText('¡Importación Completada!');
    const [args] = core.argsOf('bulk_import_products');
    expect(args.duplicateMode).toBe('skip');
    expect(args.autoBarcode).toBe(false);
    expect(args.items as BulkImportProductRow[]).toEqual([
      // An unmapped minimum travels as null: the core gives a new variant 2.
      expect.objectContaining({ name: 'Franela Niño', sku: 'FR-1', category: 'Ropa', price_list1_usd: 12.01, stock: 3, min_stock: null }),
      expect.objectContaining({ name: 'Zapato', sku: null, category: 'Calzado', price_list1_usd: 30, stock: 2 }),
    ]);
    expect(onImported).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status')).toHaveTextContent('Importación lista: 2 creados, 1 actualizados.');
    expect(within(dialog()).getByLabelText('Creados: 2')).toBeInTheDocument();
    expect(within(dialog()).getByLabelText('Actualizados: 1')).toBeInTheDocument();
    expect(within(dialog()).getByLabelText('Omitidos: 0')).toBeInTheDocument();
    expect(within(dialog()).getByText('Fila 3 (Gorra): El código de barras ya existe.')).toBeInTheDocument();
  });

  it('names the stored product a row updates, as the core matched it, and marks a barcode match to another name', async () => {
    const user = userEvent.setup();
    const core = installFakeCore({
      match_bulk_import_rows: () => [
        { row: 0, product_id: 7, product_name: 'Franela Oversize', variant_sku: 'FO-1', by: 'barcode' },
      ],
      bulk_import_products: () => ({ ...RESULT, updated_names: ['Franela Oversize → Franela Niño'] }),
    });
    render(<Host />);
    await pick(user, csvFile(SHOP_CSV));
    const preview = await within(dialog()).findByRole('table', { name: 'Vista previa de la importación' });
    const first = within(preview).getAllByRole('row')[1];
    await within(first).findByText('Actualiza «Franela Oversize»');
    expect(first).toHaveTextContent('Coincide por código de barras con «Franela Oversize»');
    // A blank cell of a row that updates keeps the stored value.
    expect(first).toHaveTextContent('sin cambio');
    expect(within(preview).getAllByRole('row')[2]).toHaveTextContent('Nuevo');
    const listed = within(dialog()).getByLabelText('Filas que ya existen');
    expect(listed).toHaveTextContent('1 fila(s) actualizarán productos existentes:');
    expect(listed).toHaveTextContent('Fila 1 · Franela Niño → «Franela Oversize»');
    // The core was asked about the very rows the import sends.
    const [asked] = core.argsOf('match_bulk_import_rows');
    expect((asked.items as BulkImportProductRow[]).map((r) => r.name)).toEqual(['Franela Niño', 'Zapato']);

    await user.click(within(dialog()).getByRole('button', { name: 'Importar 2 Producto(s)' }));
    await within(dialog()).findByText('Productos actualizados:');
    expect(within(dialog()).getByText('Franela Oversize → Franela Niño')).toBeInTheDocument();
  });

  it('keeps currency, duplicate rule and barcode option between openings, but not the file', async () => {
    const user = userEvent.setup();
    installFakeCore();
    render(<Host />);
    await pick(user, csvFile(SHOP_CSV));
    await user.click(await within(dialog()).findByRole('button', { name: 'Bs (÷ BCV)' }));
    await user.click(within(dialog()).getByRole('button', { name: 'Omitir filas duplicadas' }));
    await user.click(within(dialog()).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Abrir' }));
    expect(within(dialog()).getByRole('button', { name: 'Elegir Archivo' })).toBeInTheDocument();
    await pick(user, csvFile(SHOP_CSV));
    expect(await within(dialog()).findByRole('button', { name: 'Bs (÷ BCV)' })).toHaveAttribute('aria-pressed', 'true');
    expect(within(dialog()).getByRole('button', { name: 'Omitir filas duplicadas' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('leaves the step as it was and says why when a file cannot be used', async () => {
    const user = userEvent.setup();
    installFakeCore();
    render(<Host />);
    const cases: [File, string][] = [
      [csvFile('', 'vacio.csv'), EMPTY_SHEET],
      [new File([Uint8Array.from([0x50, 0x4b, 0x03, 0x04, 1, 2, 3])], 'roto.xlsx'), DAMAGED],
      [csvFile('Nombre;Precio', 'falso.xlsx'), DAMAGED],
    ];
    for (const [file, message] of cases) {
      await pick(user, file);
      await waitFor(() => expect(screen.getAllByRole('status').at(-1)).toHaveTextContent(message));
      expect(within(dialog()).getByRole('button', { name: 'Elegir Archivo' })).toBeEnabled();
    }
  });

  it('offers the sheets of a workbook and shows the second price list only with dual price', async () => {
    const user = userEvent.setup();
    installFakeCore();
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Nombre', 'Precio', 'Precio Divisa'], ['Blusa', 20, 15]]), 'Ropa');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Nombre', 'PVP'], ['Gorra', 5], ['Bolso', 9]]), 'Accesorios');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([]), 'Vacía');
    const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
    render(<Host dualPrice />);
    await pick(user, new File([bytes], 'tienda.xlsx'));
    await within(dialog()).findByText('tienda.xlsx · 1 fila(s) leída(s)');
    expect(selected('Precio Divisa (Lista 2)')).toBe('Col C: Precio Divisa');

    const sheets = selectOf('Hoja del archivo');
    expect([...sheets.options].map((o) => o.text)).toEqual(['Hoja: Ropa', 'Hoja: Accesorios', 'Hoja: Vacía']);
    await user.selectOptions(sheets, 'Accesorios');
    await within(dialog()).findByText('tienda.xlsx · 2 fila(s) leída(s)');
    expect(selected('Precio Venta (Lista 1) *')).toBe('Col B: PVP');
    await user.selectOptions(sheets, 'Vacía');
    expect(await screen.findByText(EMPTY_SHEET)).toBeInTheDocument();
    expect(within(dialog()).getByText('tienda.xlsx · 2 fila(s) leída(s)')).toBeInTheDocument();

    await user.selectOptions(selectOf('Nombre / Descripción *'), '-1');
    expect(within(dialog()).getByText('Asigna las columnas de Nombre y Precio Venta para previsualizar los productos.')).toBeInTheDocument();
    expect(within(dialog()).getByRole('button', { name: 'Importar 0 Producto(s)' })).toBeDisabled();
  });

  it('stays on the mapping with everything in place when the core refuses the import', async () => {
    const user = userEvent.setup();
    installFakeCore({
      bulk_import_products: () => {
        throw 'No hay productos válidos para importar.';
      },
    });
    const onImported = vi.fn();
    render(<Host onImported={onImported} />);
    await pick(user, csvFile('Nombre;Precio\nFranela;10'));
    await user.click(await within(dialog()).findByRole('button', { name: 'Importar 1 Producto(s)' }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('No hay productos válidos para importar.'));
    expect(within(dialog()).getByRole('button', { name: 'Importar 1 Producto(s)' })).toBeEnabled();
    expect(onImported).not.toHaveBeenCalled();
  });

  it('writes a template whose headers map every field when read back', async () => {
    const user = userEvent.setup();
    installFakeCore();
    const bytes = Uint8Array.from(atob(await templateBase64()), (c) => c.charCodeAt(0));
    expect(XLSX.read(bytes, { type: 'array' }).SheetNames).toEqual([TEMPLATE_SHEET]);
    render(<Host dualPrice />);
    await pick(user, new File([bytes], 'Plantilla_Productos_CARBUNEX.xlsx'));
    await within(dialog()).findByText('Plantilla_Productos_CARBUNEX.xlsx · 2 fila(s) leída(s)');
    for (const select of within(dialog()).getAllByRole('combobox')) {
      expect((select as HTMLSelectElement).value, select.id).not.toBe('-1');
    }
    expect(within(dialog()).getAllByRole('combobox')).toHaveLength(12);
    expect(within(dialog()).getByText('2 válida(s)')).toBeInTheDocument();
  });
});
