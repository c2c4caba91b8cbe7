import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  base64ToBytes,
  bytesToBase64,
  fileToBase64,
  isMobile,
  saveOrShareFile,
  savePdfResult,
  sendLabelsToBluetoothPrinter,
  sendTicketToBluetoothPrinter,
} from './files';

const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; SM-A155M)';
const DESKTOP = 'Mozilla/5.0 (X11; Linux x86_64)';

function setUserAgent(ua: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
}

describe('Base64', () => {
  it('round-trips every byte value and files larger than one slice', async () => {
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    const text = await fileToBase64(new Blob([bytes]));
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(base64ToBytes(text)).toEqual(bytes);
  });

  it('pads like standard Base64', () => {
    expect(bytesToBase64(new TextEncoder().encode('ab'))).toBe('YWI=');
    expect(Array.from(base64ToBytes('YWI='))).toEqual([97, 98]);
  });
});

describe('isMobile', () => {
  it.each([
    [IPHONE, true],
    [ANDROID, true],
    ['Mozilla/5.0 (iPad; CPU OS 16_0)', true],
    ['something IPOD touch', true],
    [DESKTOP, false],
  ])('%s → %s', (ua, expected) => {
    setUserAgent(ua);
    expect(isMobile()).toBe(expected);
  });
});

describe('delivering files', () => {
  let clicks: { href: string; download: string }[];
  beforeEach(() => {
    clicks = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download });
    });
    URL.createObjectURL = vi.fn(() => 'blob:fake');
    URL.revokeObjectURL = vi.fn();
  });
  afterEach(() => vi.useRealTimers());

  it('on the desktop a file the core already saved is not downloaded again', async () => {
    setUserAgent(DESKTOP);
    const notice = await saveOrShareFile('a.pdf', 'QUJD', 'application/pdf', 'C:/Descargas/a.pdf');
    expect(notice).toBe('Descargado en Descargas: C:/Descargas/a.pdf');
    expect(clicks).toEqual([]);
    await expect(
      savePdfResult({ filename: 'a.pdf', saved_path: 'C:/Descargas/a.pdf', base64_pdf: 'QUJD', esc_pos_text: '' }),
    ).resolves.toBe('PDF guardado en Descargas y abierto: C:/Descargas/a.pdf');
    expect(clicks).toEqual([]);
  });

  it('downloads a file the core did not save and releases the address after 10 s', async () => {
    vi.useFakeTimers();
    setUserAgent(DESKTOP);
    const notice = await savePdfResult({ filename: 't.pdf', saved_path: '', base64_pdf: 'QUJD', esc_pos_text: '' });
    expect(notice).toBe('Descargado: t.pdf');
    expect(clicks).toEqual([{ href: 'blob:fake', download: 't.pdf' }]);
    vi.advanceTimersByTime(9999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:fake');
  });

  it.each([
    ['{"ok":true,"location":"Documents/x.krva"}', 'Guardado en Documents/x.krva · Compartir abierto.', 0],
    ['{"ok":true,"location":""}', 'Guardado en Descargas/x.krva · Compartir abierto.', 0],
    ['{"ok":false}', 'Guardado en Descargas (x.krva).', 1],
    ['no es json', 'Guardado en Descargas (x.krva).', 1],
  ])('the Android host answering %s gives %j', async (answer, expected, downloads) => {
    setUserAgent(ANDROID);
    const saveAndShare = vi.fn(() => answer);
    window.CarbunexAndroid = { saveAndShare };
    await expect(saveOrShareFile('x.krva', 'QUJD', 'application/octet-stream', '/sdcard/x.krva')).resolves.toBe(
      expected,
    );
    expect(saveAndShare).toHaveBeenCalledWith('x.krva', 'QUJD', 'application/octet-stream', true);
    expect(clicks).toHaveLength(downloads);
  });

  it('on a phone the share sheet comes first, and a cancelled share falls through to a download', async () => {
    setUserAgent(IPHONE);
    const share = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('AbortError'));
    Object.assign(navigator, { share, canShare: () => true });
    try {
      await expect(saveOrShareFile('a.pdf', 'QUJD', 'application/pdf', '')).resolves.toBe('Archivo compartido (a.pdf).');
      expect(clicks).toEqual([]);
      await expect(saveOrShareFile('a.pdf', 'QUJD', 'application/pdf', '')).resolves.toBe('Descargado: a.pdf');
      expect(clicks).toHaveLength(1);
    } finally {
      Object.assign(navigator, { share: undefined, canShare: undefined });
    }
  });
});

describe('hand-over to the Bluetooth printing app', () => {
  it('on an iPhone the ticket is copied, not sent to the app', async () => {
    setUserAgent(IPHONE);
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const notice = await sendTicketToBluetoothPrinter('TICKET 1');
    expect(writeText).toHaveBeenCalledWith('TICKET 1');
    expect(notice).toBe(
      'Ticket copiado. En iPhone/iPad usa "Compartir / PDF" (AirPrint) o configura impresora Wi-Fi tcp://IP:9100 en Config.',
    );
  });

  it('a refused clipboard is ignored', async () => {
    setUserAgent(DESKTOP);
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: () => Promise.reject(new Error('denied')) },
      configurable: true,
    });
    await expect(sendTicketToBluetoothPrinter('x')).resolves.toMatch(/^Ticket copiado\./);
  });

  it('labels outside Android only get the hint', () => {
    setUserAgent(DESKTOP);
    expect(sendLabelsToBluetoothPrinter('QUJD')).toBe(
      'Use "PDF Rollo 80mm" o "PDF Hoja Carta" para imprimir desde este dispositivo.',
    );
  });
});
