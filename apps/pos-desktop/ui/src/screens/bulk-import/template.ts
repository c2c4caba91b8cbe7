// The template workbook the dialog offers: one sheet "Productos" whose
// headers the import maps to all twelve fields by itself, with two example
// rows (texts as text cells, amounts and quantities as numbers). The
// spreadsheet library is loaded only when the template is asked for.

import { saveOrShareFile } from '../../lib/files';

export const TEMPLATE_FILE_NAME = 'Plantilla_Productos_CARBUNEX.xlsx';
export const TEMPLATE_SHEET = 'Productos';
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export const TEMPLATE_ROWS = [
  {
    Codigo_SKU: 'CAM-001',
    Codigo_Barras: '',
    Nombre_Producto: 'Franela Algodón Básica',
    Categoria: 'Ropa',
    Marca: 'CBX',
    Costo_USD: 6.5,
    Precio_Venta_USD: 12,
    Precio_Divisa_USD: 10.5,
    Talla: 'M',
    Color: 'Negro',
    Stock: 15,
    Stock_Minimo: 3,
  },
  {
    Codigo_SKU: 'ZAP-002',
    Codigo_Barras: '7591234500013',
    Nombre_Producto: 'Zapato Deportivo Runner',
    Categoria: 'Calzado',
    Marca: 'Sport',
    Costo_USD: 18,
    Precio_Venta_USD: 32,
    Precio_Divisa_USD: 28,
    Talla: '41',
    Color: 'Blanco',
    Stock: 8,
    Stock_Minimo: 2,
  },
];

/** The template as the Base64 text of an .xlsx file. */
export async function templateBase64(): Promise<string> {
  const XLSX = await import('@e965/xlsx');
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet(TEMPLATE_ROWS), TEMPLATE_SHEET);
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) as string;
}

/** Writes the template where the device keeps downloads (share sheet on phones). */
export async function downloadTemplate(): Promise<void> {
  await saveOrShareFile(TEMPLATE_FILE_NAME, await templateBase64(), XLSX_TYPE, '');
}
