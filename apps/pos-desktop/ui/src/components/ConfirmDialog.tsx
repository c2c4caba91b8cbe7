// "Are you sure?" before an action that cannot be undone. The caller keeps
// it open while `busy` (the confirm button is disabled meanwhile) and closes
// it when the action is done; Escape and the dimmed area cancel.

import type { ReactNode } from 'react';
import { Modal } from './Modal';

export interface ConfirmDialogProps {
  title: string;
  message: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  /** Draws the confirm button in rose tones for destructive actions. */
  danger?: boolean;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

let nextTitleId = 1;

export function ConfirmDialog({
  title,
  message,
  confirmLabel,
  cancelLabel = 'Cancelar',
  danger = false,
  busy = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const titleId = `confirm-title-${nextTitleId++}`;
  const cancel = busy ? undefined : onCancel;
  return (
    <Modal title={title} titleId={titleId} onBackdrop={cancel} onEscape={cancel} className="dialog-narrow">
      <div className="dialog-body">
        <div className="confirm-message">{message}</div>
        <div className="button-row">
          <button type="button" className="btn btn-light" disabled={busy} onClick={onCancel}>
            {cancelLabel}
          </button>
          <button
            type="button"
            className={`btn ${danger ? 'btn-danger' : 'btn-primary'}`}
            disabled={busy}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}
