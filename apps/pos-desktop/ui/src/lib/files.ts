// Files in and out of the page, and hand-over of print data on phones.
// Files enter as Base64 read from a file input and leave as data returned by
// a command: through the Android host when there is one, the share sheet on a
// phone, or a browser download. None of these ways makes a delivery fail: a
// refusal falls through to the next one.

import type { PdfExportDataDto } from './types';

interface AndroidHost {
  saveAndShare(fileName: string, base64: string, contentType: string, share: boolean): string;
}

declare global {
  interface Window {
    CarbunexAndroid?: AndroidHost;
  }
}

const BASE64_SLICE = 32768;
const URL_RELEASE_MS = 10000;

/** Standard Base64 decoding to bytes. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Standard padded Base64 of bytes, built in slices so large files do not overflow the call stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_SLICE));
  }
  return btoa(binary);
}

function readAsArrayBuffer(file: Blob): Promise<ArrayBuffer> {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('No se pudo leer el archivo.'));
    reader.readAsArrayBuffer(file);
  });
}

/** The whole chosen file as standard Base64 text. */
export async function fileToBase64(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await readAsArrayBuffer(file)));
}

export function isMobile(): boolean {
  if (typeof navigator === 'undefined') return false;
  return /android|iphone|ipad|ipod/i.test(navigator.userAgent ?? '');
}

function isAndroid(): boolean {
  return typeof navigator !== 'undefined' && /android/i.test(navigator.userAgent ?? '');
}

function tryAndroidHost(fileName: string, base64: string, contentType: string): string | null {
  const host = typeof window !== 'undefined' ? window.CarbunexAndroid : undefined;
  if (!host || typeof host.saveAndShare !== 'function') return null;
  try {
    const answer = JSON.parse(host.saveAndShare(fileName, base64, contentType, true)) as {
      ok?: unknown;
      location?: unknown;
    };
    if (answer?.ok !== true) return null;
    const location = typeof answer.location === 'string' && answer.location ? answer.location : `Descargas/${fileName}`;
    return `Guardado en ${location} · Compartir abierto.`;
  } catch {
    return null;
  }
}

async function tryShareSheet(file: File, fileName: string): Promise<string | null> {
  const nav = navigator as Navigator & {
    canShare?: (data: ShareData) => boolean;
    share?: (data: ShareData) => Promise<void>;
  };
  if (typeof nav.share !== 'function' || typeof nav.canShare !== 'function') return null;
  try {
    if (!nav.canShare({ files: [file] })) return null;
    await nav.share({ title: fileName, files: [file] });
    return `Archivo compartido (${fileName}).`;
  } catch {
    return null;
  }
}

function startDownload(bytes: Uint8Array<ArrayBuffer>, fileName: string, contentType: string): void {
  const url = URL.createObjectURL(new Blob([bytes], { type: contentType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), URL_RELEASE_MS);
}

/**
 * Delivers a file the core produced and returns the notice to show. On the
 * desktop a file the core already wrote (savedPath filled) is not downloaded
 * a second time.
 */
export async function saveOrShareFile(
  fileName: string,
  base64: string,
  contentType: string,
  savedPath: string,
): Promise<string> {
  const viaHost = tryAndroidHost(fileName, base64, contentType);
  if (viaHost) return viaHost;

  const bytes = base64ToBytes(base64);
  const mobile = isMobile();
  if (mobile && typeof File !== 'undefined') {
    const shared = await tryShareSheet(new File([bytes], fileName, { type: contentType }), fileName);
    if (shared) return shared;
  }
  if (savedPath && !mobile) return `Descargado en Descargas: ${savedPath}`;

  startDownload(bytes, fileName, contentType);
  return savedPath ? `Guardado en Descargas (${fileName}).` : `Descargado: ${fileName}`;
}

/** Delivers a PDF returned by a command; the notice names where it went. */
export async function savePdfResult(result: PdfExportDataDto): Promise<string> {
  const notice = await saveOrShareFile(result.filename, result.base64_pdf, 'application/pdf', result.saved_path);
  // Only a file the core really saved (and opened) may be announced as such;
  // without a saved path the page's own download notice is the true one.
  if (isMobile() || !result.saved_path) return notice;
  return `PDF guardado en Descargas y abierto: ${result.saved_path}`;
}

function utf8ToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

function openAddress(address: string): void {
  window.location.href = address;
}

/** Hands a ticket to the Bluetooth printing app on Android; elsewhere copies it. */
export async function sendTicketToBluetoothPrinter(text: string): Promise<string> {
  const payload = utf8ToBase64(`${text}\n\n\n`);
  if (isAndroid()) {
    openAddress(`rawbt:base64,${payload}`);
    return 'Enviado a app de impresión Bluetooth (RawBT).';
  }
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    // A refused clipboard is not an error here: the hint still tells what to do.
  }
  return 'Ticket copiado. En iPhone/iPad usa "Compartir / PDF" (AirPrint) o configura impresora Wi-Fi tcp://IP:9100 en Config.';
}

/** Hands ESC/POS label bytes (Base64) to the Bluetooth printing app on Android. */
export function sendLabelsToBluetoothPrinter(base64: string): string {
  if (isAndroid()) {
    openAddress(`rawbt:base64,${base64}`);
    return 'Etiquetas enviadas a app de impresión Bluetooth (RawBT).';
  }
  return 'Use "PDF Rollo 80mm" o "PDF Hoja Carta" para imprimir desde este dispositivo.';
}
