// The product fields a spreadsheet can fill, in the order they pick their
// columns, with the header words (Spanish and English, normalised) that
// identify each one; and the automatic matching of a sheet's headers to
// those fields. Pure: no command, no state.

export type FieldKey =
  | 'name'
  | 'price1'
  | 'stock'
  | 'cost'
  | 'category'
  | 'sku'
  | 'barcode'
  | 'brand'
  | 'size'
  | 'color'
  | 'price2'
  | 'minStock';

export interface ImportField {
  key: FieldKey;
  label: string;
  required: boolean;
  hint: string;
  /** Normalised header words, best first. */
  synonyms: readonly string[];
}

export const BULK_IMPORT_FIELDS: readonly ImportField[] = [
  {
    key: 'name',
    label: 'Nombre / Descripción',
    required: true,
    hint: 'Ej: Franela Oversize Negra',
    synonyms: ['nombre', 'producto', 'descripcion', 'articulo', 'mercancia', 'prenda', 'item', 'detalle', 'titulo', 'name', 'product'],
  },
  {
    key: 'price1',
    label: 'Precio Venta (Lista 1)',
    required: true,
    hint: 'Precio principal de venta',
    synonyms: ['precio venta', 'pvp', 'precio lista', 'precio bcv', 'precio usd', 'precio 1', 'lista 1', 'precio', 'venta', 'valor', 'price'],
  },
  {
    key: 'stock',
    label: 'Stock / Cantidad',
    required: false,
    hint: 'Existencia actual (default 0)',
    synonyms: ['stock', 'cantidad', 'existencia', 'existencias', 'cant', 'unidades', 'inventario', 'disponible', 'qty'],
  },
  {
    key: 'cost',
    label: 'Costo de Compra',
    required: false,
    hint: 'Para calcular utilidad (opcional)',
    synonyms: ['costo', 'precio costo', 'costo usd', 'compra', 'cost', 'inversion'],
  },
  {
    key: 'category',
    label: 'Categoría / Departamento',
    required: false,
    hint: 'Default: General',
    synonyms: ['categoria', 'departamento', 'linea', 'rubro', 'grupo', 'familia', 'seccion', 'tipo', 'category'],
  },
  {
    key: 'sku',
    label: 'Código / SKU / Ref',
    required: false,
    hint: 'Si está vacío se genera automático',
    synonyms: ['sku', 'codigo', 'cod', 'referencia', 'ref', 'clave', 'modelo'],
  },
  {
    key: 'barcode',
    label: 'Código de Barras / EAN',
    required: false,
    hint: 'Para escáner de barras',
    synonyms: ['codigo de barras', 'codigo barra', 'barra', 'barras', 'ean', 'ean13', 'upc', 'barcode', 'gtin'],
  },
  { key: 'brand', label: 'Marca', required: false, hint: 'Opcional', synonyms: ['marca', 'brand', 'fabricante'] },
  {
    key: 'size',
    label: 'Talla / Medida',
    required: false,
    hint: 'Default: Única',
    synonyms: ['talla', 'tamano', 'medida', 'numero', 'size'],
  },
  {
    key: 'color',
    label: 'Color / Variante',
    required: false,
    hint: 'Default: Estándar',
    synonyms: ['color', 'tono', 'variante'],
  },
  {
    key: 'price2',
    label: 'Precio Divisa (Lista 2)',
    required: false,
    hint: 'Solo si usas Doble Tarifa',
    synonyms: ['precio divisa', 'divisa', 'cash', 'efectivo', 'lista 2', 'precio 2', 'dolares'],
  },
  {
    key: 'minStock',
    label: 'Stock Mínimo (Alerta)',
    required: false,
    hint: 'Default: 2',
    synonyms: ['stock minimo', 'minimo', 'min', 'alerta'],
  },
];

/** For each field the zero-based column it reads, -1 when it is not imported. */
export type ColumnMapping = Record<FieldKey, number>;

export const UNMAPPED = -1;

export function emptyMapping(): ColumnMapping {
  const mapping = {} as ColumnMapping;
  for (const f of BULK_IMPORT_FIELDS) mapping[f.key] = UNMAPPED;
  return mapping;
}

/** "Código_Barras" → "codigo barras": no accents, lower case, words split by single blanks. */
export function normalizeHeader(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** 0 → "A", 25 → "Z", 26 → "AA", as spreadsheet programs letter their columns. */
export function columnLetter(index: number): string {
  let letters = '';
  for (let i = index; i >= 0; i = Math.floor(i / 26) - 1) {
    letters = String.fromCharCode(65 + (i % 26)) + letters;
  }
  return letters;
}

// An exact header beats any header that merely contains a word; within each
// kind, the earlier synonym wins. Words under three letters only count exactly.
function headerScore(header: string, synonyms: readonly string[]): number {
  let best = 0;
  synonyms.forEach((word, i) => {
    let score = 0;
    if (header === word) score = 100 - i;
    else if (word.length >= 3 && header.includes(word)) score = 60 - i;
    if (score > best) best = score;
  });
  return best;
}

/**
 * Gives each field the column whose header matches it best. Fields choose in
 * table order and each column serves one field, so "Stock" goes to the stock
 * and "Stock_Minimo" is left for the minimum. Ties go to the leftmost column.
 */
export function autoMapColumns(headers: readonly string[]): ColumnMapping {
  const normalised = headers.map(normalizeHeader);
  const used = new Set<number>();
  const mapping = emptyMapping();
  for (const field of BULK_IMPORT_FIELDS) {
    let best = 0;
    let choice = UNMAPPED;
    normalised.forEach((header, column) => {
      if (used.has(column) || header === '') return;
      const score = headerScore(header, field.synonyms);
      if (score > best) {
        best = score;
        choice = column;
      }
    });
    if (choice !== UNMAPPED) {
      mapping[field.key] = choice;
      used.add(choice);
    }
  }
  return mapping;
}
