// What every end-to-end test stands on: the real program started with
// `--web-ui --port 0` on a fresh data folder, Debian's Chromium on a fresh
// profile opening the address the program prints, and a screenshot in
// test-output/ when a test fails. Every request of the page to anything but
// the program's own origin is refused and makes the test fail.

import { spawn, type ChildProcess, type ChildProcessByStdio } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import type { Readable } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { expect, it } from 'vitest';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// Screenshots go to test-output/; CARBUNEX_TEST_OUTPUT puts them elsewhere
// (scripts/stress-tests.sh gives each of its parallel runs its own folder).
export const OUTPUT_DIR = process.env.CARBUNEX_TEST_OUTPUT || path.join(UI_DIR, 'test-output');
const CHROMIUM = process.env.CARBUNEX_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
const ADDRESS_LINE = /^CARBUNEX web UI: (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9A-Za-z_-]+)$/;
// Nothing listens there: the rate sources must never reach the internet.
const NOWHERE = 'http://127.0.0.1:9/';

function carbunexExe(): string {
  const exe = process.env.CARBUNEX_EXE;
  if (!exe) throw new Error('CARBUNEX_EXE debe indicar el ejecutable carbunex compilado.');
  if (!existsSync(exe)) throw new Error(`No existe el ejecutable indicado en CARBUNEX_EXE: ${exe}`);
  return exe;
}

export interface Program {
  url: string;
  origin: string;
  token: string;
  stderr(): string;
  stop(): Promise<void>;
}

function firstLine(stream: Readable, timeoutMs: number, exited: Promise<number | null>): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error('El programa no anunció su dirección a tiempo.')), timeoutMs);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`El programa terminó (código ${code}) antes de anunciar su dirección.`));
    });
  });
}

/** `config` as the network_config.json of a program whose LOCALAPPDATA is `home`. */
export async function writeNetworkConfig(home: string, config: Record<string, unknown>): Promise<void> {
  await mkdir(path.join(home, 'CARBUNEX'), { recursive: true });
  await writeFile(path.join(home, 'CARBUNEX', 'network_config.json'), JSON.stringify(config, null, 2));
}

/**
 * Ends a program started for a test (SIGTERM, then SIGKILL after 5 s; `exited`
 * settles when it has gone) and removes its data folder `home`.
 */
export async function stopProcess(child: ChildProcess, exited: Promise<unknown>, home: string): Promise<void> {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(killer);
  }
  await rm(home, { recursive: true, force: true });
}

export interface ProgramOptions {
  /** Written as the program's network_config.json before it starts. */
  networkConfig?: Record<string, unknown>;
}

export async function startProgram(options: ProgramOptions = {}): Promise<Program> {
  const home = await mkdtemp(path.join(tmpdir(), 'carbunex-e2e-'));
  if (options.networkConfig) await writeNetworkConfig(home, options.networkConfig);
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    LOCALAPPDATA: home,
    // The browser runs in Caracas time; the program's calendar days must be the same ones.
    TZ: 'America/Caracas',
    CARBUNEX_NO_OPEN: '1',
    CARBUNEX_BCV_URL: NOWHERE,
    CARBUNEX_RATE_API_URL: NOWHERE,
  };
  delete env.CARBUNEX_WEB_TOKEN;
  const child: ChildProcessByStdio<null, Readable, Readable> = spawn(carbunexExe(), ['--web-ui', '--port', '0'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  const exited = new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)));

  const stop = () => stopProcess(child, exited, home);

  try {
    // It creates and migrates its store first; a loaded machine is slow at it.
    const line = await firstLine(child.stdout, 60_000, exited);
    const match = ADDRESS_LINE.exec(line.trim());
    if (!match) throw new Error(`Primera línea inesperada del programa: ${line}`);
    child.stdout.resume(); // keep draining whatever else it prints
    return { url: `${match[1]}/?token=${match[2]}`, origin: match[1], token: match[2], stderr: () => stderr, stop };
  } catch (e) {
    await stop();
    throw new Error(`${(e as Error).message}\n${stderr}`);
  }
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  foreignRequests: string[];
  close(): Promise<void>;
}

export async function openPage(program: Program): Promise<Browser> {
  const profile = await mkdtemp(path.join(tmpdir(), 'carbunex-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1200, height: 700 },
    locale: 'es-VE',
    timezoneId: 'America/Caracas',
  });
  const foreignRequests: string[] = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === program.origin || url.startsWith(`${program.origin}/`)) return route.continue();
    foreignRequests.push(url);
    return route.abort();
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(15_000);
  await page.goto(program.url);
  return {
    context,
    page,
    foreignRequests,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export async function saveScreenshot(page: Page, testName: string): Promise<void> {
  await mkdir(OUTPUT_DIR, { recursive: true });
  const file = path.join(OUTPUT_DIR, `${testName.replace(/[^0-9A-Za-z]+/g, '-').replace(/^-|-$/g, '')}.png`);
  try {
    await page.screenshot({ path: file, fullPage: true });
  } catch {
    // a page that is already gone has nothing to show
  }
}

export interface E2eContext {
  program: Program;
  page: Page;
}

/** One test on its own program, data folder and browser profile. */
export function e2e(name: string, body: (ctx: E2eContext) => Promise<void>): void {
  it(name, async () => {
    const program = await startProgram();
    let browser: Browser | undefined;
    try {
      browser = await openPage(program);
      await body({ program, page: browser.page });
      expect(browser.foreignRequests, 'la página no pide nada a otros hosts').toEqual([]);
    } catch (e) {
      if (browser) await saveScreenshot(browser.page, name);
      const log = program.stderr().trim();
      if (log && e instanceof Error) e.message += `\n--- stderr del programa ---\n${log}`;
      throw e;
    } finally {
      await browser?.close();
      await program.stop();
    }
  });
}
