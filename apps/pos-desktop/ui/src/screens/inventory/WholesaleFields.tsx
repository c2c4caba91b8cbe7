// The editor's wholesale block: the mode, and for a mode other than "none"
// the minimum quantity and the wholesale prices (the list-2 one only when
// the store sells at two prices).

import type { ProductWithVariantsDto, WholesaleMode } from '../../lib/types';
import { NumberBox, intOr } from './NumberBox';
import { OptionalMoneyInput } from './OptionalMoneyInput';

interface WholesaleFieldsProps {
  record: ProductWithVariantsDto;
  dualPrice: boolean;
  onChange: (patch: Partial<ProductWithVariantsDto>) => void;
}

const DEFAULT_MIN_QTY = 3;
const readMinQty = intOr(DEFAULT_MIN_QTY);

function modeOptions(dualPrice: boolean): { id: WholesaleMode; label: string }[] {
  return [
    { id: 'none', label: 'Sin precio al mayor (solo precio detal)' },
    {
      id: 'pack',
      label: dualPrice ? 'Combo exacto (Ej: Lleva 3 por $35 BCV o $25 Divisas)' : 'Combo exacto (Ej: Lleva 3 por $35)',
    },
    { id: 'unit', label: 'Precio por unidad desde N piezas (Ej: Desde 3 a $11 c/u)' },
  ];
}

function price1Label(mode: WholesaleMode, dualPrice: boolean): string {
  if (mode === 'pack') return `Total Combo${dualPrice ? ' BCV' : ''} ($)`;
  return `Unit.${dualPrice ? ' BCV' : ' Mayor'} ($)`;
}

const price2Label = (mode: WholesaleMode): string =>
  mode === 'pack' ? 'Total Combo 100% Divisas ($) — opcional' : 'Unit. 100% Divisas ($) — opcional';

export function WholesaleFields({ record, dualPrice, onChange }: WholesaleFieldsProps) {
  const mode = (['none', 'unit', 'pack'].includes(record.wholesale_mode) ? record.wholesale_mode : 'none') as WholesaleMode;
  return (
    <fieldset className="editor-block">
      <legend>Precios al Mayor / Combo por Cantidad</legend>
      <p className="editor-note">Aplica automáticamente incluso si el cliente combina distintas tallas o colores de este modelo.</p>
      <label className="field">
        <span>Modalidad al Mayor</span>
        <select value={mode} onChange={(e) => onChange({ wholesale_mode: e.target.value as WholesaleMode })}>
          {modeOptions(dualPrice).map((o) => (
            <option key={o.id} value={o.id}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      {mode !== 'none' && (
        <div className="editor-grid">
          <label className="field">
            <span>{mode === 'pack' ? 'Cant. Combo' : 'Mínimo piezas'}</span>
            <NumberBox
              min={2}
              step={1}
              value={record.wholesale_min_qty ?? DEFAULT_MIN_QTY}
              read={readMinQty}
              onValueChange={(wholesale_min_qty) => onChange({ wholesale_min_qty })}
            />
          </label>
          <label className="field">
            <span>{price1Label(mode, dualPrice)}</span>
            <OptionalMoneyInput
              value={record.wholesale_price1_usd}
              onValueChange={(v) => onChange({ wholesale_price1_usd: v })}
            />
          </label>
          {dualPrice && (
            <label className="field">
              <span>{price2Label(mode)}</span>
              <OptionalMoneyInput
                value={record.wholesale_price2_usd}
                onValueChange={(v) => onChange({ wholesale_price2_usd: v })}
              />
            </label>
          )}
        </div>
      )}
    </fieldset>
  );
}
