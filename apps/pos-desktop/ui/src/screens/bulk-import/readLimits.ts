// What the import refuses to read, and the Spanish texts that say so. Kept
// apart from the reader so the page can check a file's size without loading
// the spreadsheet library.

export const READ_LIMITS = {
  maxFileBytes: 20 * 1024 * 1024,
  maxUnpackedBytes: 200 * 1024 * 1024,
  maxEntries: 5_000,
  maxRows: 50_000,
  maxColumns: 200,
};

export const NO_SHEETS = 'No se encontraron hojas válidas en el archivo.';
export const readFailure = (detail: string): string => `No se pudo leer el archivo Excel/CSV: ${detail}`;
export const DAMAGED = readFailure('el archivo está dañado o no es una hoja de cálculo válida.');
export const TOO_PACKED = readFailure('su contenido descomprimido es demasiado grande para una lista de productos.');
export const TOO_SLOW = readFailure('la lectura tardó demasiado. El archivo es demasiado grande o está dañado.');
export const WORKER_DIED = readFailure('el archivo es demasiado grande o está dañado.');

export const tooHeavy = (bytes: number): string =>
  readFailure(`el archivo pesa ${Math.round(bytes / (1024 * 1024))} MB y el máximo es 20 MB.`);
export const tooManyRows = (sheet: string): string =>
  `La hoja "${sheet}" tiene más de 50.000 filas con datos. Divide el archivo en partes de hasta 50.000 productos.`;
export const tooManyColumns = (sheet: string): string =>
  `La hoja "${sheet}" tiene más de 200 columnas con datos. Deja solo las columnas de los productos.`;
export const uncomputedFormulas = (sheet: string): string =>
  `La hoja "${sheet}" tiene fórmulas sin valor calculado. Ábrela en tu programa de hojas de cálculo, guárdala y vuelve a importarla.`;
