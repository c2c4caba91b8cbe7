// The messages between the page and the reading worker.

import type { BookOutcome } from './readBook';

export interface ReaderRequest {
  bytes: ArrayBuffer;
  fileName: string;
}

export type ReaderReply = { kind: 'ready' } | { kind: 'read'; outcome: BookOutcome };
