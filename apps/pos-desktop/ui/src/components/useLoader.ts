// Loads something from the core with its busy and error state: `data` keeps
// the last good answer (or `initial`), `error` the text of the last failure
// ("" when the last load worked), `busy` is true while a load runs. A reply
// that arrives after a newer load started, or after the screen went away, is
// dropped, so a slow old answer never overwrites a fresh one. A screen that
// reports failed loads as a notice passes `onFailure` (e.g. the toast's
// `error`): it is told once per failed load that is still the newest.

import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { errorText } from '../lib/commands';

export interface Loaded<T> {
  data: T;
  busy: boolean;
  error: string;
  /** Loads again; resolves with the fresh data, rejects with the failure's text. */
  reload: () => Promise<T>;
  /** Replaces the data without asking the core (after an edit the caller already knows). */
  setData: Dispatch<SetStateAction<T>>;
}

export function useLoader<T>(
  load: () => Promise<T>,
  initial: T,
  deps: readonly unknown[] = [],
  onFailure?: (text: string) => void,
): Loaded<T> {
  const [data, setData] = useState<T>(initial);
  const [busy, setBusy] = useState(true);
  const [error, setError] = useState('');
  const latest = useRef(0);
  const alive = useRef(true);
  const loadRef = useRef(load);
  loadRef.current = load;
  const failureRef = useRef(onFailure);
  failureRef.current = onFailure;

  const reload = useCallback(async (): Promise<T> => {
    const ticket = ++latest.current;
    setBusy(true);
    try {
      const fresh = await loadRef.current();
      if (alive.current && ticket === latest.current) {
        setData(fresh);
        setError('');
      }
      return fresh;
    } catch (e) {
      const text = errorText(e);
      if (alive.current && ticket === latest.current) {
        setError(text);
        failureRef.current?.(text);
      }
      throw text;
    } finally {
      if (alive.current && ticket === latest.current) setBusy(false);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    reload().catch(() => undefined);
    return () => {
      alive.current = false;
    };
    // The caller's `deps` say when to load again; `reload` itself never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);

  return { data, busy, error, reload, setData };
}
