// Which rows of the import meet a stored product: asked of the core (the
// same rule as the import) once the rows have stayed still for a moment.
// An answer for older rows is never shown, and a failure only leaves the
// preview without its marks.

import { useEffect, useRef } from 'react';
import { useLoader } from '../../components/useLoader';
import { matchBulkImportRows } from '../../lib/commands';
import type { BulkImportProductRow } from '../../lib/types';
import { rowMatches, type MatchesByRow } from './importMatches';

/** The rows are asked about once the mapping has stayed still this long. */
export const MATCH_DELAY_MS = 250;

const NO_MATCHES: MatchesByRow = new Map();
const NOTHING_ASKED = { rows: null as unknown, matches: NO_MATCHES };

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function useRowMatches(rows: BulkImportProductRow[], ask: boolean): MatchesByRow {
  // Bumped by every newer set of rows and when the dialog goes away: a
  // waiting ask that sees it changed never reaches the core.
  const generation = useRef(0);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  const loaded = useLoader(
    async () => {
      const mine = ++generation.current;
      if (!ask) return NOTHING_ASKED;
      await pause(MATCH_DELAY_MS);
      if (mine !== generation.current) return NOTHING_ASKED;
      const found = await matchBulkImportRows(rows);
      return { rows: rows as unknown, matches: rowMatches(rows, found ?? []) };
    },
    NOTHING_ASKED,
    [ask, rows],
  );
  return !loaded.error && loaded.data.rows === rows ? loaded.data.matches : NO_MATCHES;
}
