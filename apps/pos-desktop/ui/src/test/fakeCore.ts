// A stand-in for the core behind the desktop bridge: the page's own
// invokeCommand runs unchanged, only the transport (the WebKit message
// handler) is replaced. Handlers answer by command name; a handler that
// throws a string answers with that message, like the core does.

export const NOT_AVAILABLE = 'Esta función todavía no está disponible en esta versión de CARBUNEX.';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCore {
  calls: { cmd: string; args: Record<string, unknown> }[];
  argsOf(cmd: string): Record<string, unknown>[];
  handlers: Record<string, Handler>;
}

export function installFakeCore(handlers: Record<string, Handler> = {}): FakeCore {
  const core: FakeCore = {
    calls: [],
    handlers,
    argsOf: (cmd) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
  window.webkit = {
    messageHandlers: {
      carbunex: {
        postMessage: async (body: string) => {
          const { cmd, args } = JSON.parse(body) as { cmd: string; args: Record<string, unknown> };
          core.calls.push({ cmd, args });
          const handler = core.handlers[cmd];
          if (!handler) return JSON.stringify({ ok: false, error: NOT_AVAILABLE });
          try {
            const result = await handler(args);
            return JSON.stringify({ ok: true, result: result ?? null });
          } catch (e) {
            return JSON.stringify({ ok: false, error: typeof e === 'string' ? e : String(e) });
          }
        },
      },
    },
  };
  return core;
}

/** A promise the test settles by hand, to hold a command "in flight". */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
