// Runs one write of a subtab whose refusals show in the inventory's error
// line: the line is cleared when the write starts, `busy` is true while it
// runs (a start while one is running is ignored) and the core's text lands
// in the line when it fails. `settle` runs once a started write has ended,
// whether it worked or not.

import { useAction } from '../../components/useAction';

export interface SubtabWrite {
  busy: boolean;
  run: (write: () => Promise<void>, settle?: () => void) => Promise<void>;
}

export function useSubtabWrite(setError: (text: string) => void): SubtabWrite {
  const action = useAction(setError);

  const run = async (write: () => Promise<void>, settle?: () => void) => {
    if (action.busy) return;
    setError('');
    await action.run(write);
    settle?.();
  };

  return { busy: action.busy, run };
}
