// Reads the file the user picked, in the reading worker when the web view can
// start one (the page stays responsive whatever the file's size) and on the
// page otherwise. The worker is ended when the reading takes longer than two
// minutes, when it dies on the file (memory) or when the caller cancels (the
// dialog was closed); the first two answer with a Spanish message.

import type { BookOutcome } from './readBook';
import { READ_LIMITS, TOO_SLOW, WORKER_DIED, tooHeavy } from './readLimits';
import type { ReaderReply, ReaderRequest } from './readerMessages';

export const READ_TIME_LIMIT_MS = 120_000;
const CANCELLED: BookOutcome = { ok: false, message: '' };

type WorkerAnswer = BookOutcome | 'no-worker';

function readInWorker(bytes: ArrayBuffer, fileName: string, signal: AbortSignal): Promise<WorkerAnswer> {
  let worker: Worker;
  try {
    worker = new Worker(new URL('./bookReader.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return Promise.resolve('no-worker');
  }
  return new Promise<WorkerAnswer>((resolve) => {
    let started = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (answer: WorkerAnswer) => {
      clearTimeout(timer);
      signal.removeEventListener('abort', cancel);
      worker.terminate();
      resolve(answer);
    };
    const cancel = () => finish(CANCELLED);
    signal.addEventListener('abort', cancel);
    worker.onmessage = (event: MessageEvent<ReaderReply>) => {
      if (event.data.kind === 'ready') {
        started = true;
        timer = setTimeout(() => finish({ ok: false, message: TOO_SLOW }), READ_TIME_LIMIT_MS);
        const request: ReaderRequest = { bytes, fileName };
        worker.postMessage(request, [bytes]);
      } else {
        finish(event.data.outcome);
      }
    };
    // Before "ready" the worker could not start (a web view that refuses
    // workers): the page reads the file itself. After it, the file broke it.
    worker.onerror = (event) => {
      event.preventDefault();
      finish(started ? { ok: false, message: WORKER_DIED } : 'no-worker');
    };
  });
}

/** Reads a picked file into sheets; a cancelled reading answers with an empty message. */
export async function readBookFile(file: Blob & { name: string }, signal: AbortSignal): Promise<BookOutcome> {
  if (file.size > READ_LIMITS.maxFileBytes) return { ok: false, message: tooHeavy(file.size) };
  const bytes = await file.arrayBuffer();
  if (signal.aborted) return CANCELLED;
  if (typeof Worker !== 'undefined') {
    const answer = await readInWorker(bytes, file.name, signal);
    if (answer !== 'no-worker') return answer;
  }
  const { readBookBytes } = await import('./readBook');
  return readBookBytes(new Uint8Array(bytes), file.name);
}
