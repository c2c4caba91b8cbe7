// What a list shows around its rows while it loads or after a failed load:
// "Cargando..." on the first load, the core's text with "Reintentar" after a
// failure (the rows of the last good load stay visible below).

import type { ReactNode } from 'react';
import './components.css';

export interface LoadStateProps {
  busy: boolean;
  error: string;
  /** True when nothing was loaded yet, so "Cargando..." stands alone. */
  firstLoad?: boolean;
  onRetry?: () => void;
  children?: ReactNode;
}

export function LoadState({ busy, error, firstLoad = false, onRetry, children }: LoadStateProps) {
  return (
    <>
      {error && (
        <div className="error-box load-error" role="alert">
          <span>{error}</span>
          {onRetry && (
            <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={onRetry}>
              Reintentar
            </button>
          )}
        </div>
      )}
      {busy && firstLoad ? <p className="muted load-busy">Cargando...</p> : children}
    </>
  );
}
