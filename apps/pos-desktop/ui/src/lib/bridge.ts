// The page's one road to the core. In the desktop window (WebKitGTK) the
// call goes through the `carbunex` script message handler; anywhere else the
// page was served by the program's own web-ui host and posts to /__invoke on
// its own origin with the launch token. Both answer the same envelope:
// {"ok": true, "result": …} or {"ok": false, "error": "<mensaje>"}.
//
// invokeCommand resolves with `result` or rejects with a plain string (the
// core's message, shown unchanged); it never rejects with an Error object.
// Nothing else in the page knows which host it runs in.

export type CommandArgs = Record<string, unknown>;

interface ScriptMessageHandler {
  postMessage(message: string): Promise<unknown> | unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { carbunex?: ScriptMessageHandler } };
  }
}

const TRANSPORT_FAILED = 'No se pudo comunicar con el núcleo de CARBUNEX';
const BAD_REPLY = 'Respuesta inválida del núcleo de CARBUNEX.';
const UNAUTHORIZED =
  'Acceso no autorizado al núcleo de CARBUNEX. Abra de nuevo la dirección que muestra el programa al iniciar.';

// Read once when the page starts: the address the program printed carries it.
const launchToken: string = readLaunchToken();

function readLaunchToken(): string {
  try {
    return new URLSearchParams(window.location.search).get('token') ?? '';
  } catch {
    return '';
  }
}

function webkitHandler(): ScriptMessageHandler | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.webkit?.messageHandlers?.carbunex;
}

/** The text to show for any rejection (the core rejects with plain strings). */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function detailOf(reason: unknown): string {
  const text = errorText(reason).trim();
  return text ? `${TRANSPORT_FAILED}: ${text}` : `${TRANSPORT_FAILED}.`;
}

// Turns an envelope (text or already parsed) into the outcome of the call.
function openEnvelope(raw: unknown): unknown {
  let envelope: unknown = raw;
  if (typeof raw === 'string') {
    try {
      envelope = JSON.parse(raw);
    } catch {
      throw BAD_REPLY;
    }
  }
  if (envelope === null || typeof envelope !== 'object' || !('ok' in envelope)) throw BAD_REPLY;
  const env = envelope as { ok: unknown; result?: unknown; error?: unknown };
  if (env.ok === true) return env.result === undefined ? null : env.result;
  throw typeof env.error === 'string' && env.error !== '' ? env.error : BAD_REPLY;
}

async function viaWebkit(handler: ScriptMessageHandler, body: string): Promise<unknown> {
  let raw: unknown;
  try {
    raw = await handler.postMessage(body);
  } catch (reason) {
    throw detailOf(reason);
  }
  return openEnvelope(raw);
}

async function viaHttp(body: string): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch('/__invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Carbunex-Token': launchToken },
      body,
    });
  } catch (reason) {
    throw detailOf(reason);
  }
  if (response.status === 401 || response.status === 403) throw UNAUTHORIZED;
  let text: string;
  try {
    text = await response.text();
  } catch (reason) {
    throw detailOf(reason);
  }
  if (!response.ok) {
    // A host that answers with an envelope even on an error status still
    // carries the message; anything else is reported with its status.
    try {
      return openEnvelope(text);
    } catch (message) {
      if (message !== BAD_REPLY) throw message;
      throw `${TRANSPORT_FAILED} (HTTP ${response.status}).`;
    }
  }
  return openEnvelope(text);
}

/** Calls one command of the core by name with camelCase argument keys. */
export function invokeCommand<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  let body: string;
  try {
    body = JSON.stringify({ cmd, args });
  } catch (reason) {
    return Promise.reject(detailOf(reason));
  }
  const handler = webkitHandler();
  const pending = handler ? viaWebkit(handler, body) : viaHttp(body);
  return pending as Promise<T>;
}
