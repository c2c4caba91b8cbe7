// `carbunex --server` on a fresh data folder of its own, for the flows that
// need a second machine (a main register, a sync server): started with the
// given network configuration and resolved once it answers.
import { spawn } from 'node:child_process';
import { mkdtemp } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { stopProcess, writeNetworkConfig } from './harness';

/** A port of 127.0.0.1 that was free a moment ago. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

export interface ServerProcess {
  /** Ends the process (SIGTERM, then SIGKILL after 5 s) and removes its folder. */
  stop: () => Promise<void>;
}

/**
 * Starts the program headless with `config` as its network_config.json;
 * `answers` is polled until it says the server is up. `failure` is the
 * error thrown when it never does.
 */
export async function startServerProcess(
  folderPrefix: string,
  config: Record<string, unknown>,
  answers: () => Promise<boolean>,
  failure: string,
): Promise<ServerProcess> {
  const home = await mkdtemp(path.join(tmpdir(), folderPrefix));
  await writeNetworkConfig(home, config);
  const exe = process.env.CARBUNEX_EXE;
  if (!exe) throw new Error('CARBUNEX_EXE debe indicar el ejecutable carbunex compilado.');
  const child = spawn(exe, ['--server'], { env: { ...process.env, LOCALAPPDATA: home }, stdio: 'ignore' });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const stop = () => stopProcess(child, exited, home);
  for (let i = 0; i < 400; i++) {
    if (await answers()) return { stop };
    if (child.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 25));
  }
  await stop();
  throw new Error(failure);
}
