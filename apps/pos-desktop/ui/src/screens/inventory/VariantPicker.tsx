// The variant choice of the exchange and layaway forms: a select of every
// variant of the catalogue. Two things keep a catalogue of 50,000 variants
// from freezing the page:
// - the options are written as escaped HTML and handed to the select whole
//   (options made one by one through React take seconds to appear);
// - above FULL_LIST_LIMIT variants the browser's own select is slow however
//   its options are made (it measures every option's text), so a search box
//   appears above it and the select lists the first matches of what is typed
//   (name, size, colour, SKU or barcode) and the variant already chosen.

import { useId, useLayoutEffect, useMemo, useRef, useState, type SelectHTMLAttributes } from 'react';
import type { VariantChoice } from './layaways';

export const FULL_LIST_LIMIT = 2000;
export const MATCH_LIMIT = 200;

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escapeHtml = (text: string): string => text.replace(/[&<>"']/g, (c) => ESCAPES[c]);

const optionHtml = (value: number, label: string): string =>
  `<option value="${value}">${escapeHtml(label)}</option>`;

type NativeProps = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange' | 'children' | 'defaultValue'>;

interface OptionsSelectProps extends NativeProps {
  choices: readonly VariantChoice[];
  leading?: string;
  value: number;
  onValueChange: (value: number) => void;
}

/** A select whose options are given whole as HTML text; its value is the variant id. */
function OptionsSelect({ choices, leading, value, onValueChange, ...rest }: OptionsSelectProps) {
  const ref = useRef<HTMLSelectElement>(null);
  const html = useMemo(
    () => (leading === undefined ? '' : optionHtml(0, leading)) + choices.map((c) => optionHtml(c.id, c.label)).join(''),
    [choices, leading],
  );

  useLayoutEffect(() => {
    if (!ref.current) return;
    ref.current.innerHTML = html;
    ref.current.value = String(value);
    // New options only; the effect below follows the value on its own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [html]);

  useLayoutEffect(() => {
    if (ref.current) ref.current.value = String(value);
  }, [value]);

  return <select {...rest} ref={ref} onChange={(e) => onValueChange(Number(e.target.value))} />;
}

/** The first matches of a search, with the chosen variant kept in the list. */
export function pickerChoices(choices: readonly VariantChoice[], query: string, chosen: number): VariantChoice[] {
  if (choices.length <= FULL_LIST_LIMIT) return choices as VariantChoice[];
  const needle = query.trim().toLowerCase();
  const out: VariantChoice[] = [];
  for (let i = 0; i < choices.length && out.length < MATCH_LIMIT; i++) {
    if (!needle || choices[i].search.includes(needle)) out.push(choices[i]);
  }
  if (chosen !== 0 && !out.some((c) => c.id === chosen)) {
    const current = choices.find((c) => c.id === chosen);
    if (current) out.unshift(current);
  }
  return out;
}

export interface VariantPickerProps {
  label: string;
  choices: readonly VariantChoice[];
  leading?: string;
  value: number;
  onValueChange: (value: number) => void;
}

export function VariantPicker({ label, choices, leading, value, onValueChange }: VariantPickerProps) {
  const id = useId();
  const [query, setQuery] = useState('');
  const long = choices.length > FULL_LIST_LIMIT;
  const shown = useMemo(() => pickerChoices(choices, query, value), [choices, query, value]);

  return (
    <div className="field">
      <label htmlFor={`${id}-select`}>{label}</label>
      {long && (
        <input
          type="search"
          aria-label={`Buscar: ${label}`}
          placeholder="Buscar por nombre, talla, color, SKU o código..."
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
      )}
      <OptionsSelect id={`${id}-select`} choices={shown} leading={leading} value={value} onValueChange={onValueChange} />
      {long && (
        <span className="muted small">
          {shown.length} de {choices.length} prendas en la lista; escriba para buscar otra.
        </span>
      )}
    </div>
  );
}
