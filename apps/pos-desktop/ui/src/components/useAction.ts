// Runs one action against the core with its toast: the success notice when
// it works (a fixed text or one made from the result), the core's text as an
// error notice when it fails. `busy` is true while an action runs, and a
// second start while one is running is ignored (a double click sends once).
// `run` resolves with the result, or with undefined after a failure. A form
// that shows failures in its own message line passes `onFailure`, which then
// takes the text instead of the error notice.

import { useCallback, useRef, useState } from 'react';
import { errorText } from '../lib/commands';
import { useToast } from '../lib/toast';

export type SuccessNotice<R> = string | ((result: R) => string) | undefined;

export interface ActionRunner {
  busy: boolean;
  run: <R>(
    action: () => Promise<R>,
    success?: SuccessNotice<R>,
    onFailure?: (text: string) => void,
  ) => Promise<R | undefined>;
}

export function useAction(): ActionRunner {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const run = useCallback(
    async <R,>(
      action: () => Promise<R>,
      success?: SuccessNotice<R>,
      onFailure?: (text: string) => void,
    ): Promise<R | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setBusy(true);
      try {
        const result = await action();
        const notice = typeof success === 'function' ? success(result) : success;
        if (notice) toast.success(notice);
        return result;
      } catch (e) {
        const text = errorText(e);
        if (onFailure) onFailure(text);
        else toast.error(text);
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
