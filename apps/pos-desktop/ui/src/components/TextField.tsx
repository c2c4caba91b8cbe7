import type { InputHTMLAttributes } from 'react';

type TextFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> & {
  label: string;
  value: string;
  /** Codes, keys, addresses and numbers read better in the fixed-width face. */
  mono?: boolean;
  onText: (text: string) => void;
};

/** A labelled text box of a form: the label names the box for screen readers and tests. */
export function TextField({ label, value, mono, onText, className, ...input }: TextFieldProps) {
  return (
    <label className="field">
      <span>{label}</span>
      <input
        {...input}
        className={[mono ? 'mono' : '', className ?? ''].filter(Boolean).join(' ') || undefined}
        value={value}
        onChange={(e) => onText(e.target.value)}
      />
    </label>
  );
}
