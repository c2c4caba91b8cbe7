// Measures the time from starting `carbunex --web-ui` to the login screen
// showing the owner in Debian's headless Chromium (browser already running),
// over several runs on fresh data folders, and prints the median.
//
//   CARBUNEX_EXE=build/bin/carbunex node scripts/measure-startup.mjs [runs]
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { launchBrowser, median, offlineRates, programPath, runsArg } from './measureHarness.mjs';

const exe = programPath();
const runs = runsArg(5);

const browser = await launchBrowser();
const times = [];
for (let i = 0; i < runs; i++) {
  const home = await mkdtemp(path.join(tmpdir(), 'carbunex-startup-'));
  const context = await browser.newContext();
  const page = await context.newPage();
  const started = performance.now();
  const child = spawn(exe, ['--web-ui', '--port', '0'], {
    env: { ...process.env, LOCALAPPDATA: home, ...offlineRates },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  const url = line.replace('CARBUNEX web UI: ', '');
  await page.goto(url);
  await page.getByText('Administrador', { exact: true }).first().waitFor();
  times.push(performance.now() - started);
  await context.close();
  child.kill('SIGTERM');
  await new Promise((resolve) => child.once('exit', resolve));
  await rm(home, { recursive: true, force: true });
}
await browser.close();
times.sort((a, b) => a - b);
console.log(`runs: ${times.map((t) => t.toFixed(0)).join(', ')} ms`);
console.log(`median: ${median(times).toFixed(0)} ms`);
