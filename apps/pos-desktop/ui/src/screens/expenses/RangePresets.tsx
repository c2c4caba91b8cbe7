// The quick ranges above the expenses ("Hoy", "7 días", "Este mes",
// "Anual"); the one matching the chosen dates is pressed.

import { RANGE_PRESETS, type RangePreset } from './expenseFigures';

interface RangePresetsProps {
  active: RangePreset | undefined;
  onChoose: (preset: RangePreset) => void;
}

export function RangePresets({ active, onChoose }: RangePresetsProps) {
  return (
    <div className="expenses-presets" role="group" aria-label="Rango de fechas">
      {RANGE_PRESETS.map((p) => (
        <button
          key={p.id}
          type="button"
          aria-pressed={active === p.id}
          className={`btn btn-small ${active === p.id ? 'btn-dark' : 'btn-light'}`}
          onClick={() => onChoose(p.id)}
        >
          {p.label}
        </button>
      ))}
    </div>
  );
}
