// Reads a CSV file as the shop wrote it: every cell stays text, so the
// import's own number rule decides what "12,50" means (a spreadsheet reader
// would take it for 1250). The bytes are UTF-8 when they are valid UTF-8 and
// Windows-1252 otherwise (what spreadsheet programs in Spanish save without a
// byte-order mark), and the separator is ";" or "," as the lines show:
// Spanish-locale programs separate with ";" and write decimal commas.

export type CsvSeparator = ';' | ',';

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; not every runtime's
// decoder knows it, so the page maps those bytes itself.
const WINDOWS_1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];
const DECODE_SLICE = 8192;

export function decodeWindows1252(bytes: Uint8Array): string {
  let text = '';
  for (let start = 0; start < bytes.length; start += DECODE_SLICE) {
    const codes = Array.from(bytes.subarray(start, start + DECODE_SLICE), (b) =>
      b >= 0x80 && b <= 0x9f ? WINDOWS_1252_HIGH[b - 0x80] : b,
    );
    text += String.fromCharCode(...codes);
  }
  return text;
}

/** The file's text: a byte-order mark decides, else strict UTF-8, else Windows-1252. */
export function decodeText(bytes: Uint8Array): string {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return new TextDecoder('utf-8').decode(bytes.subarray(3));
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return decodeWindows1252(bytes);
  }
}

const SEP_LINE = /^sep=(.)\s*$/i;
const SAMPLE_LINES = 20;

// The separators of each of the first lines, counted outside quotes.
function sampleCounts(text: string, sep: string): number[] {
  const counts: number[] = [];
  let count = 0;
  let quoted = false;
  for (let i = 0; i < text.length && counts.length < SAMPLE_LINES; i++) {
    const ch = text[i];
    if (ch === '"') quoted = !quoted;
    else if (!quoted && ch === sep) count++;
    else if (!quoted && ch === '\n') {
      counts.push(count);
      count = 0;
    }
  }
  if (counts.length < SAMPLE_LINES) counts.push(count);
  return counts;
}

/**
 * ";" or ",": the one that splits the first line and then splits the most of
 * the following lines into the same number of cells. Decimal commas inside a
 * ";" file change from line to line, the ";" do not. An Excel "sep=" line
 * states it outright.
 */
export function detectSeparator(text: string): CsvSeparator {
  const stated = SEP_LINE.exec(text.slice(0, text.indexOf('\n') >= 0 ? text.indexOf('\n') : text.length));
  if (stated && (stated[1] === ';' || stated[1] === ',')) return stated[1];
  const score = (sep: CsvSeparator): [number, number] => {
    const counts = sampleCounts(text, sep);
    const head = counts[0] ?? 0;
    if (head === 0) return [0, 0];
    return [counts.filter((c) => c === head).length, head];
  };
  const [semiLines, semiHead] = score(';');
  const [commaLines, commaHead] = score(',');
  if (semiLines !== commaLines) return semiLines > commaLines ? ';' : ',';
  if (semiHead !== commaHead) return semiHead > commaHead ? ';' : ',';
  return ';';
}

export interface CsvLimits {
  /** Rows beyond this many stop the reading (the caller reports it). */
  maxRows: number;
}

export interface CsvRows {
  rows: string[][];
  /** True when the text had more rows than `maxRows`. */
  truncated: boolean;
}

/**
 * Splits CSV text into rows of text cells (quotes may hold separators, line
 * breaks and doubled quotes). A first "sep=" line is skipped; blank lines are
 * dropped.
 */
export function parseCsv(text: string, sep: CsvSeparator, limits: CsvLimits): CsvRows {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  let start = 0;
  const firstBreak = text.indexOf('\n');
  if (SEP_LINE.test(text.slice(0, firstBreak >= 0 ? firstBreak : text.length).replace(/\r$/, ''))) {
    start = firstBreak >= 0 ? firstBreak + 1 : text.length;
  }
  const endRow = (): boolean => {
    row.push(cell);
    cell = '';
    if (row.some((c) => c.trim() !== '')) rows.push(row);
    row = [];
    return rows.length > limits.maxRows;
  };

  for (let i = start; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === sep) {
      row.push(cell);
      cell = '';
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      if (endRow()) return { rows: rows.slice(0, limits.maxRows), truncated: true };
    } else cell += ch;
  }
  if (cell !== '' || row.length > 0) {
    if (endRow()) return { rows: rows.slice(0, limits.maxRows), truncated: true };
  }
  return { rows, truncated: false };
}
