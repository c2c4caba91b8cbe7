// The editor's stock block: the first variant alone in simple mode, or one
// row per size and colour in variant mode. Stock typed here is the initial
// stock of a new variant; a saved variant's stock changes only through a
// merchandise entry, so its box is locked.

import type { ReactNode } from 'react';
import type { ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';
import { NumberBox } from './NumberBox';
import { readQty } from './restock';

interface VariantsBlockProps {
  record: ProductWithVariantsDto;
  variantMode: boolean;
  autoBarcode: boolean;
  /** A code request is in flight: the "Auto" buttons wait for it. */
  coding: boolean;
  onToggleMode: () => void;
  onAddRow: () => void;
  onRemoveRow: (index: number) => void;
  onRowChange: (index: number, patch: Partial<ProductVariantDto>) => void;
  onAutoBarcode: (index: number) => void;
}

export function VariantsBlock({
  record,
  variantMode,
  autoBarcode,
  coding,
  onToggleMode,
  onAddRow,
  onRemoveRow,
  onRowChange,
  onAutoBarcode,
}: VariantsBlockProps) {
  const saved = record.id !== null;
  const first = record.variants[0];

  return (
    <fieldset className="editor-block">
      <legend>Inventario / Tallas y Colores</legend>
      <div className="editor-block-head">
        <p className="editor-note">Las tallas y colores son opcionales. Si el producto no usa tallas, use Producto Simple.</p>
        <div className="editor-block-actions">
          <button
            type="button"
            className={`btn btn-small ${variantMode ? 'btn-dark' : 'btn-light'}`}
            aria-pressed={variantMode}
            onClick={onToggleMode}
          >
            {variantMode ? '✓ Con Tallas/Colores' : '+ Usar Tallas y Colores'}
          </button>
          {variantMode && (
            <button type="button" className="btn btn-small btn-primary" onClick={onAddRow}>
              + Agregar Talla
            </button>
          )}
        </div>
      </div>

      {!variantMode && first && (
        <div className="editor-grid">
          <label className="field">
            <span>{saved ? 'Stock actual (usar Ingreso de Mercancía)' : 'Cantidad inicial (Stock)'}</span>
            <NumberBox
              min={0}
              blankZero
              disabled={saved}
              value={first.stock}
              read={readQty}
              onValueChange={(stock) => onRowChange(0, { stock })}
            />
          </label>
          <label className="field">
            <span>Cód. Barras (opcional)</span>
            <span className="input-with-buttons">
              <input
                type="text"
                className="mono"
                placeholder={autoBarcode ? 'Se genera EAN-13 al guardar' : 'Dejar vacío si no usa'}
                value={first.barcode ?? ''}
                onChange={(e) => onRowChange(0, { barcode: e.target.value })}
              />
              <button type="button" className="btn btn-light btn-small" title="Generar EAN-13" disabled={coding} onClick={() => onAutoBarcode(0)}>
                Auto
              </button>
            </span>
          </label>
          <label className="field">
            <span>SKU / Código (Auto-generado)</span>
            <input
              type="text"
              className="mono"
              placeholder="Ej: SKU-0001"
              value={first.sku}
              onChange={(e) => onRowChange(0, { sku: e.target.value })}
            />
          </label>
        </div>
      )}

      {variantMode && (
        <div className="variant-rows" role="table" aria-label="Tallas y colores">
          <div className="variant-row variant-row-head" role="row">
            <span role="columnheader">Talla (opc.)</span>
            <span role="columnheader">Color (opc.)</span>
            <span role="columnheader">SKU / Código (Auto)</span>
            <span role="columnheader">Cód. Barras</span>
            <span role="columnheader">Stock</span>
            <span role="columnheader" aria-label="Quitar" />
          </div>
          {record.variants.map((v, i) => (
            <div className="variant-row" role="row" key={v.id ?? `new-${i}`}>
              <VariantCell caption="Talla">
                <input
                  aria-label={`Talla ${i + 1}`}
                  placeholder="Ej: M / 38"
                  value={v.size}
                  onChange={(e) => onRowChange(i, { size: e.target.value })}
                />
              </VariantCell>
              <VariantCell caption="Color">
                <input
                  aria-label={`Color ${i + 1}`}
                  placeholder="Ej: Negro"
                  value={v.color}
                  onChange={(e) => onRowChange(i, { color: e.target.value })}
                />
              </VariantCell>
              <VariantCell caption="SKU">
                <input
                  className="mono"
                  aria-label={`SKU ${i + 1}`}
                  placeholder="Auto"
                  value={v.sku}
                  onChange={(e) => onRowChange(i, { sku: e.target.value })}
                />
              </VariantCell>
              <VariantCell caption="Cód. Barras" wide>
                <span className="input-with-buttons">
                  <input
                    className="mono"
                    aria-label={`Código de barras ${i + 1}`}
                    placeholder={autoBarcode ? 'Auto EAN-13' : 'Vacío'}
                    value={v.barcode ?? ''}
                    onChange={(e) => onRowChange(i, { barcode: e.target.value })}
                  />
                  <button type="button" className="btn btn-light btn-small" title="Generar EAN-13" disabled={coding} onClick={() => onAutoBarcode(i)}>
                    Auto
                  </button>
                </span>
              </VariantCell>
              <VariantCell caption="Stock">
                <NumberBox
                  min={0}
                  blankZero
                  aria-label={`Stock ${i + 1}`}
                  disabled={saved && v.id !== null}
                  value={v.stock}
                  read={readQty}
                  onValueChange={(stock) => onRowChange(i, { stock })}
                />
              </VariantCell>
              <span role="cell" className="variant-remove">
                {record.variants.length > 1 && (
                  <button type="button" className="icon-button" title="Quitar fila" aria-label="Quitar fila" onClick={() => onRemoveRow(i)}>
                    ×
                  </button>
                )}
              </span>
            </div>
          ))}
        </div>
      )}
    </fieldset>
  );
}

/**
 * One cell of a size row. On a phone the rows become cards without the
 * column headings, so each cell carries its own short caption there (hidden
 * on wider screens, where the headings stand above the columns).
 */
function VariantCell({ caption, wide = false, children }: { caption: string; wide?: boolean; children: ReactNode }) {
  return (
    <span role="cell" className={wide ? 'variant-cell variant-cell-wide' : 'variant-cell'}>
      <span className="variant-cell-caption" aria-hidden="true">
        {caption}
      </span>
      {children}
    </span>
  );
}
