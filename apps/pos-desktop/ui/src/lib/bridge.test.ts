// The two roads of invokeCommand (WebKit message handler, POST /__invoke)
// and the promise it gives: the result, or a rejection that is always a
// plain string the screens can show.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

async function freshBridge(search = '?token=tok-123') {
  window.history.replaceState(null, '', `/${search}`);
  vi.resetModules();
  return import('./bridge');
}

const reply = (body: unknown, status = 200) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

describe('invokeCommand over HTTP (page served by the program)', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('posts {cmd, args} to /__invoke with the launch token and resolves with the result', async () => {
    const { invokeCommand } = await freshBridge('?token=tok-123');
    fetchMock.mockResolvedValue(reply({ ok: true, result: [{ id: 1 }] }));
    await expect(invokeCommand('list_users_public')).resolves.toEqual([{ id: 1 }]);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('/__invoke');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', 'X-Carbunex-Token': 'tok-123' });
    expect(JSON.parse(init.body as string)).toEqual({ cmd: 'list_users_public', args: {} });
  });

  it('reads the token once, at start', async () => {
    const { invokeCommand } = await freshBridge('?token=first');
    window.history.replaceState(null, '', '/?token=second');
    fetchMock.mockResolvedValue(reply({ ok: true, result: null }));
    await invokeCommand('logout_user');
    expect((fetchMock.mock.calls[0][1] as RequestInit).headers).toMatchObject({ 'X-Carbunex-Token': 'first' });
  });

  it.each([
    ['a null result', reply({ ok: true, result: null }), null],
    ['a missing result', reply({ ok: true }), null],
    ['a number', reply({ ok: true, result: 36.5 }), 36.5],
  ])('resolves %s', async (_, response, expected) => {
    const { invokeCommand } = await freshBridge();
    fetchMock.mockResolvedValue(response);
    await expect(invokeCommand('x')).resolves.toBe(expected);
  });

  it.each([
    ['the core message', () => reply({ ok: false, error: 'PIN incorrecto.' }), 'PIN incorrecto.'],
    ['the message of an error status with an envelope', () => reply({ ok: false, error: 'BD ocupada' }, 500), 'BD ocupada'],
    ['a wrong token', () => reply('', 401), /Acceso no autorizado/],
    ['a refused origin', () => reply('', 403), /Acceso no autorizado/],
    ['an error status without envelope', () => reply('<html>', 502), /No se pudo comunicar .*\(HTTP 502\)/],
    ['a reply that is not JSON', () => reply('<html>'), 'Respuesta inválida del núcleo de CARBUNEX.'],
    ['a JSON reply without ok', () => reply({ result: 1 }), 'Respuesta inválida del núcleo de CARBUNEX.'],
    ['ok false without a message', () => reply({ ok: false }), 'Respuesta inválida del núcleo de CARBUNEX.'],
    [
      'a network failure',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'No se pudo comunicar con el núcleo de CARBUNEX: Failed to fetch',
    ],
  ])('rejects with a plain string for %s', async (_, makeResponse, expected) => {
    const { invokeCommand } = await freshBridge();
    fetchMock.mockImplementation(makeResponse);
    const reason = await invokeCommand('x').then(
      () => {
        throw new Error('should have rejected');
      },
      (r: unknown) => r,
    );
    expect(typeof reason).toBe('string');
    if (expected instanceof RegExp) expect(reason).toMatch(expected);
    else expect(reason).toBe(expected);
  });
});

describe('invokeCommand through the desktop window (WebKit handler)', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('uses the message handler, never fetch, and accepts a text or parsed envelope', async () => {
    const { invokeCommand } = await freshBridge();
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    const postMessage = vi
      .fn()
      .mockResolvedValueOnce('{"ok":true,"result":{"id":1}}')
      .mockResolvedValueOnce({ ok: false, error: 'Usuario no encontrado.' });
    window.webkit = { messageHandlers: { carbunex: { postMessage } } };

    await expect(invokeCommand('login_with_pin', { userId: 1, pin: '6318' })).resolves.toEqual({ id: 1 });
    await expect(invokeCommand('login_with_pin', { userId: 9, pin: '0000' })).rejects.toBe('Usuario no encontrado.');
    expect(JSON.parse(postMessage.mock.calls[0][0] as string)).toEqual({
      cmd: 'login_with_pin',
      args: { userId: 1, pin: '6318' },
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('turns a failing handler into a Spanish string', async () => {
    const { invokeCommand } = await freshBridge();
    window.webkit = { messageHandlers: { carbunex: { postMessage: () => Promise.reject(new Error('gone')) } } };
    await expect(invokeCommand('x')).rejects.toBe('No se pudo comunicar con el núcleo de CARBUNEX: gone');
  });
});

describe('errorText', () => {
  it.each([
    ['PIN incorrecto.', 'PIN incorrecto.'],
    [new Error('roto'), 'roto'],
    [42, '42'],
  ])('shows %o as %j', async (reason, expected) => {
    const { errorText } = await freshBridge();
    expect(errorText(reason)).toBe(expected);
  });
});
