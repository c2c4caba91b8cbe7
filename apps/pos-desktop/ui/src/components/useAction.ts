// Runs one action against the core with its toast: the success notice when
// it works (a fixed text or one made from the result), the core's text as an
// error notice when it fails. `busy` is true while an action runs, and a
// second start while one is running is ignored (a double click sends once).
// `run` resolves with the result, or with undefined after a failure.

import { useCallback, useRef, useState } from 'react';
import { errorText } from '../lib/commands';
import { useToast } from '../lib/toast';

export type SuccessNotice<R> = string | ((result: R) => string) | undefined;

export interface ActionRunner {
  busy: boolean;
  run: <R>(action: () => Promise<R>, success?: SuccessNotice<R>) => Promise<R | undefined>;
}

export function useAction(): ActionRunner {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const run = useCallback(
    async <R,>(action: () => Promise<R>, success?: SuccessNotice<R>): Promise<R | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setBusy(true);
      try {
        const result = await action();
        const notice = typeof success === 'function' ? success(result) : success;
        if (notice) toast.success(notice);
        return result;
      } catch (e) {
        toast.error(errorText(e));
        return undefined;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [toast],
  );

  return { busy, run };
}
