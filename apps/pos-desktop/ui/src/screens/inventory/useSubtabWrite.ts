// Runs one write of a subtab whose refusals show in the inventory's error
// line: the line is cleared when the write starts, `busy` is true while it
// runs (a start while one is running is ignored) and the core's text lands
// in the line when it fails. `settle` runs once a started write has ended,
// whether it worked or not.

import { useState } from 'react';
import { errorText } from '../../lib/commands';

export interface SubtabWrite {
  busy: boolean;
  run: (write: () => Promise<void>, settle?: () => void) => Promise<void>;
}

export function useSubtabWrite(setError: (text: string) => void): SubtabWrite {
  const [busy, setBusy] = useState(false);

  const run = async (write: () => Promise<void>, settle?: () => void) => {
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      await write();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
      settle?.();
    }
  };

  return { busy, run };
}
