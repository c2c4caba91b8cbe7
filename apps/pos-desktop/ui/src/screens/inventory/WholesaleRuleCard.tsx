// The wholesale subtab's head: how many products sell at a wholesale price,
// and the quick rule (N pieces, a discount off the retail price) applied to
// every product the filters leave visible.

import { parseAmount } from '../../lib/format';
import { NumberBox } from './NumberBox';
import { readMin } from './wholesaleColumns';
import type { RuleMode, WholesaleDraft } from './wholesale';

// The page's one reader of typed amounts ("2,5" is 2.5; refused text is 0).
const readDiscount = (text: string): number => parseAmount(text);

interface WholesaleRuleCardProps {
  draft: WholesaleDraft;
  productCount: number;
  withWholesale: number;
  visibleCount: number;
  applying: boolean;
  onRule: (patch: Partial<Pick<WholesaleDraft, 'ruleMode' | 'ruleN' | 'ruleDiscount'>>) => void;
  onApply: () => void;
}

export function WholesaleRuleCard({ draft, productCount, withWholesale, visibleCount, applying, onRule, onApply }: WholesaleRuleCardProps) {
  return (
    <div className="wholesale-cards">
      <div className="figure-card">
        <span className="figure-label">Productos con Mayor Activo</span>
        <span className="figure-value">
          {withWholesale} <span className="muted">/ {productCount}</span>
        </span>
      </div>
      <div className="figure-card rule-card">
        <span className="figure-label">Regla Rápida en Lote (aplica a productos visibles abajo)</span>
        <div className="rule-row">
          <select
            aria-label="Modalidad de la regla"
            value={draft.ruleMode}
            onChange={(e) => onRule({ ruleMode: e.target.value as RuleMode })}
          >
            <option value="unit">Unidad desde N piezas</option>
            <option value="pack">Combo exacto (N por Total $)</option>
          </select>
          <NumberBox
            min={2}
            className="narrow-number"
            placeholder="Cant. mín"
            title="Cantidad mínima de piezas"
            aria-label="Cantidad mínima de piezas"
            value={draft.ruleN}
            read={readMin}
            onValueChange={(ruleN) => onRule({ ruleN })}
          />
          <span className="percent-box">
            <NumberBox
              min={0}
              max={94}
              className="narrow-number"
              placeholder="% Dcto"
              title="Porcentaje de descuento frente al precio detal"
              aria-label="Porcentaje de descuento frente al precio detal"
              value={draft.ruleDiscount}
              read={readDiscount}
              onValueChange={(ruleDiscount) => onRule({ ruleDiscount })}
            />
            %
          </span>
          <button type="button" className="btn btn-dark btn-small" disabled={applying} onClick={onApply}>
            {applying ? 'Aplicando...' : `Aplicar (${visibleCount})`}
          </button>
        </div>
      </div>
    </div>
  );
}
