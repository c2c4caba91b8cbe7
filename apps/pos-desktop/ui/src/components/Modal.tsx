// A dialog over a dimmed page. It closes only the ways its caller allows:
// `onBackdrop` for a click on the dimmed area, `onEscape` for the Escape key.
// A dialog that must stay (the forced PIN change) passes neither.

import { useEffect, type ReactNode } from 'react';

interface ModalProps {
  title: string;
  titleId: string;
  children: ReactNode;
  onBackdrop?: () => void;
  onEscape?: () => void;
  /** Shows the "×" in the head when given. */
  onClose?: () => void;
  className?: string;
}

export function Modal({ title, titleId, children, onBackdrop, onEscape, onClose, className = '' }: ModalProps) {
  useEffect(() => {
    if (!onEscape) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onEscape]);

  return (
    <div
      className="overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onBackdrop?.();
      }}
    >
      <div className={`dialog ${className}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="dialog-head">
          <h2 id={titleId}>{title}</h2>
          {onClose && (
            <button type="button" className="icon-button" aria-label="Cerrar" onClick={onClose}>
              ×
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}
