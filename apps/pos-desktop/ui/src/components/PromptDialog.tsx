// Asks for one line of text (a reason, a note) before an action. The field
// starts with `initialValue` and is focused; `required` keeps the confirm
// button disabled while the trimmed text is empty. The caller gets the text
// as typed and closes the dialog when its action is done.

import { useId, useState, type FormEvent } from 'react';
import { Modal } from './Modal';

export interface PromptDialogProps {
  title: string;
  label: string;
  placeholder?: string;
  initialValue?: string;
  confirmLabel: string;
  cancelLabel?: string;
  required?: boolean;
  danger?: boolean;
  busy?: boolean;
  onConfirm: (text: string) => void;
  onCancel: () => void;
  /** Why the text cannot be sent (shown under the field), or null when it can. */
  check?: (text: string) => string | null;
}

export function PromptDialog({
  title,
  label,
  placeholder,
  initialValue = '',
  confirmLabel,
  cancelLabel = 'Cancelar',
  required = false,
  danger = false,
  busy = false,
  onConfirm,
  onCancel,
  check,
}: PromptDialogProps) {
  const [text, setText] = useState(initialValue);
  const id = useId();
  const hint = check?.(text) ?? null;
  const blocked = busy || (required && text.trim() === '') || hint !== null;
  const cancel = busy ? undefined : onCancel;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!blocked) onConfirm(text);
  };
  return (
    <Modal title={title} titleId={`${id}-title`} onBackdrop={cancel} onEscape={cancel} className="dialog-narrow">
      <form className="dialog-body" onSubmit={submit}>
        <label className="field" htmlFor={`${id}-field`}>
          <span>{label}</span>
          <input
            id={`${id}-field`}
            type="text"
            autoFocus
            required={required}
            placeholder={placeholder}
            value={text}
            onChange={(e) => setText(e.target.value)}
            aria-invalid={hint !== null}
          />
          {hint !== null && (
            <span className="field-hint field-hint-error" role="alert">
              {hint}
            </span>
          )}
        </label>
        <div className="button-row">
          <button type="button" className="btn btn-light" disabled={busy} onClick={onCancel}>
            {cancelLabel}
          </button>
          <button type="submit" className={`btn ${danger ? 'btn-danger' : 'btn-primary'}`} disabled={blocked}>
            {confirmLabel}
          </button>
        </div>
      </form>
    </Modal>
  );
}
