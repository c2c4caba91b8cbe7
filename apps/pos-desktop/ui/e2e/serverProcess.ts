// `carbunex --server` on a fresh data folder of its own, for the flows that
// need a second machine (a main register, a sync server): started with the
// network configuration for its port and resolved once it answers.
//
// Such a server listens on the port its configuration names, so the test
// chooses that port, and holds it: a port that was merely free a moment ago
// can be taken by another process (a bind to port 0, the local port of an
// outgoing connection) before the server binds it. A held port is bound by
// a small helper process to 0.0.0.0 without listening; the system then
// gives it to nobody else, while the program's listener (SO_REUSEADDR) binds
// it all the same. Should a server still be refused its port, it is started
// again on another one.
import { spawn, type ChildProcessByStdio } from 'node:child_process';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import type { Readable, Writable } from 'node:stream';
import { stopProcess, writeNetworkConfig } from './harness';

/** How long a server may take to answer after its start on a loaded machine. */
const SERVER_START_MS = 60_000;

/** Polls `holds` until it is true or `withinMs` has passed; whether it came true. */
export async function waitUntil(holds: () => Promise<boolean>, withinMs: number, everyMs = 25): Promise<boolean> {
  const deadline = Date.now() + withinMs;
  for (;;) {
    if (await holds()) return true;
    if (Date.now() >= deadline) return false;
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// Binds 0.0.0.0:0 without listening, prints the port and keeps it until its
// standard input closes (the test releases it, or the test process ends).
const HOLDER = [
  'import socket, sys',
  's = socket.socket()',
  's.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)',
  "s.bind(('0.0.0.0', 0))",
  'print(s.getsockname()[1], flush=True)',
  'sys.stdin.read()',
].join('\n');

export interface HeldPort {
  port: number;
  /** Gives the port back. */
  release(): Promise<void>;
}

/** A port of this machine held for the test until `release()`. */
export async function holdPort(): Promise<HeldPort> {
  const holder: ChildProcessByStdio<Writable, Readable, null> = spawn('python3', ['-c', HOLDER], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const exited = new Promise<void>((resolve) => holder.once('exit', () => resolve()));
  const release = async () => {
    holder.stdin.end();
    await exited;
  };
  const line = await new Promise<string>((resolve, reject) => {
    createInterface({ input: holder.stdout }).once('line', resolve);
    holder.once('error', reject);
    void exited.then(() => reject(new Error('python3 no pudo reservar un puerto.')));
  });
  const port = Number(line.trim());
  if (!Number.isInteger(port) || port <= 0) {
    await release();
    throw new Error(`Respuesta inesperada al reservar un puerto: ${line}`);
  }
  return { port, release };
}

export interface ServerProcess {
  /** The port it listens on. */
  port: number;
  /** Ends the process (SIGTERM, then SIGKILL after 5 s), removes its folder and gives its port back. */
  stop: () => Promise<void>;
}

// The program's words, or the system's, for a port it could not bind.
const PORT_REFUSED = /No se pudo abrir el puerto|No se pudo enlazar|Address already in use/;

/**
 * Starts the program headless with `configFor(port)` as its
 * network_config.json on a held port; `answers(port)` is polled until it
 * says the server is up. `failure` is the error thrown when it never does.
 */
export async function startServerProcess(
  folderPrefix: string,
  configFor: (port: number) => Record<string, unknown>,
  answers: (port: number) => Promise<boolean>,
  failure: string,
): Promise<ServerProcess> {
  const exe = process.env.CARBUNEX_EXE;
  if (!exe) throw new Error('CARBUNEX_EXE debe indicar el ejecutable carbunex compilado.');
  const refused: string[] = [];
  for (let attempt = 0; attempt < 5; attempt++) {
    const held = await holdPort();
    const home = await mkdtemp(path.join(tmpdir(), folderPrefix));
    await writeNetworkConfig(home, configFor(held.port));
    const child = spawn(exe, ['--server'], {
      env: { ...process.env, LOCALAPPDATA: home },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => {
      stderr += chunk.toString();
    });
    const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    const stop = async () => {
      await stopProcess(child, exited, home);
      await held.release();
    };
    const up = await waitUntil(
      async () => (await answers(held.port)) || child.exitCode !== null || child.signalCode !== null,
      SERVER_START_MS,
    );
    if (up && child.exitCode === null && child.signalCode === null) return { port: held.port, stop };
    await stop();
    if (!PORT_REFUSED.test(stderr)) throw new Error(`${failure}\n${stderr}`);
    refused.push(`${held.port}: ${stderr.trim()}`);
  }
  throw new Error(`${failure}\n${refused.join('\n')}`);
}
