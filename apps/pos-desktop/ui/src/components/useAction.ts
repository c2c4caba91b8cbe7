// Runs one action against the core with its toast: the success notice when
// it works (a fixed text or one made from the result), the core's text as an
// error notice when it fails. `busy` is true while an action runs, and a
// second start while one is running is ignored (a double click sends once).
// `run` resolves with the result, or with undefined after a failure.
// A form that shows its failures in its own red box passes its setter as
// `failure` (to the hook for every action, or to one `run`); 'silent' shows
// nothing.

import { useCallback, useRef, useState } from 'react';
import { errorText } from '../lib/commands';
import { useToast } from '../lib/toast';

export type SuccessNotice<R> = string | ((result: R) => string) | undefined;

/** What a failure does: the error notice, nothing, or the caller's own use of the text. */
export type FailureNotice = 'toast' | 'silent' | ((text: string) => void);

export interface ActionRunner {
  busy: boolean;
  run: <R>(action: () => Promise<R>, success?: SuccessNotice<R>, failure?: FailureNotice) => Promise<R | undefined>;
}

export function useAction(onFailure: FailureNotice = 'toast'): ActionRunner {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const failureRef = useRef(onFailure);
  failureRef.current = onFailure;

  const run = useCallback(
    async <R,>(action: () => Promise<R>, success?: SuccessNotice<R>, failure?: FailureNotice): Promise<R | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setBusy(true);
      try {
        const result = await action();
        const notice = typeof success === 'function' ? success(result) : success;
        if (notice) toast.success(notice);
        return result;
      } catch (e) {
        const how = failure ?? failureRef.current;
        if (how === 'toast') toast.error(errorText(e));
        else if (how !== 'silent') how(errorText(e));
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
