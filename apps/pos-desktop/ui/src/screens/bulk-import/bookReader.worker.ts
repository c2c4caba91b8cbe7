// The reading worker: turns the bytes of one picked file into sheets of rows
// off the page's thread, so a large workbook never freezes the screen. It
// says "ready" first, so the page can tell a worker that cannot start from
// one that failed on the file.

import { readBookBytes } from './readBook';
import type { ReaderReply, ReaderRequest } from './readerMessages';

const scope = self as unknown as {
  postMessage: (message: ReaderReply) => void;
  onmessage: ((event: MessageEvent<ReaderRequest>) => void) | null;
};

scope.onmessage = (event) => {
  const { bytes, fileName } = event.data;
  scope.postMessage({ kind: 'read', outcome: readBookBytes(new Uint8Array(bytes), fileName) });
};
scope.postMessage({ kind: 'ready' });
