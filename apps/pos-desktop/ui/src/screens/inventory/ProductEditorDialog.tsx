// The modal form that creates or edits a product with its variants. It edits
// the record as the core lists it and sends it back whole; the core fills a
// blank size, colour, SKU or (with automatic codes) barcode. EAN-13 codes are
// always the core's: "Auto" asks for the next free one, excluding every code
// already typed in the form, so two rows never get the same code.

import { useState, type FormEvent } from 'react';
import { Modal } from '../../components/Modal';
import { MoneyInput } from '../../components/MoneyInput';
import { useAction } from '../../components/useAction';
import { generateNextEan13, saveProductWithVariants } from '../../lib/commands';
import { formatUsd } from '../../lib/format';
import type { CategoryDto, ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';
import { CategoryField } from './CategoryField';
import { OptionalMoneyInput } from './OptionalMoneyInput';
import {
  addSizeRow,
  patchRow,
  removeRow,
  turnVariantModeOff,
  turnVariantModeOn,
  typedBarcodes,
} from './productRecord';
import { VariantsBlock } from './VariantsBlock';
import { WholesaleFields } from './WholesaleFields';

/** What the editor opens on. */
export interface EditorSession {
  record: ProductWithVariantsDto;
  variantMode: boolean;
  autoBarcode: boolean;
}

interface ProductEditorDialogProps {
  session: EditorSession;
  categories: readonly CategoryDto[];
  dualPrice: boolean;
  onCategoryCreated: (category: CategoryDto) => void;
  onCancel: () => void;
  /** After a successful save; `created` when the record had no id. */
  onSaved: (created: boolean) => void;
}

export function ProductEditorDialog({
  session,
  categories,
  dualPrice,
  onCategoryCreated,
  onCancel,
  onSaved,
}: ProductEditorDialogProps) {
  const [record, setRecord] = useState(session.record);
  const [variantMode, setVariantMode] = useState(session.variantMode);
  const [autoBarcode, setAutoBarcode] = useState(session.autoBarcode);
  const [error, setError] = useState('');
  // The core's refusals show in the editor's own red box.
  const saving = useAction(setError);
  // One code request at a time: each must see the code the previous one put in the form.
  const coding = useAction(setError);

  const patch = (p: Partial<ProductWithVariantsDto>) => setRecord((r) => ({ ...r, ...p }));
  const patchVariant = (index: number, p: Partial<ProductVariantDto>) => setRecord((r) => patchRow(r, index, p));

  const toggleMode = () => {
    if (variantMode) setRecord(turnVariantModeOff);
    else setRecord(turnVariantModeOn);
    setVariantMode((m) => !m);
  };

  const autoCode = (index: number) =>
    coding.run(async () => {
      const code = await generateNextEan13(typedBarcodes(record));
      patchVariant(index, { barcode: code });
    });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (saving.busy) return;
    setError('');
    void saving.run(async () => {
      await saveProductWithVariants(record, autoBarcode);
      onSaved(record.id === null);
    });
  };

  const cost = record.cost_usd;
  const price1 = record.price_list1_usd;
  const price2 = record.price_list2_usd;
  let margin = '';
  if (cost > 0 && price1 > 0) {
    margin = `Ganancia${dualPrice ? ' BCV' : ''}: +${formatUsd(price1 - cost)}`;
    if (dualPrice && price2 !== null) margin += ` · En Divisas: +${formatUsd(price2 - cost)}`;
  }

  return (
    <Modal
      title={record.id === null ? 'Nuevo Producto' : 'Editar Producto'}
      titleId="product-editor-title"
      className="product-editor"
    >
      <form className="dialog-body product-editor-form" onSubmit={submit}>
        <label className="field">
          <span>Nombre del Modelo / Prenda</span>
          <input
            type="text"
            required
            placeholder="Ej: Pantalón Cargo / Franela Oversize / Zapato Runner"
            value={record.name}
            onChange={(e) => patch({ name: e.target.value })}
          />
        </label>

        <div className="editor-grid">
          <CategoryField
            value={record.category}
            categories={categories}
            onChange={(category) => patch({ category })}
            onCreated={onCategoryCreated}
            onError={setError}
          />
          <label className="field">
            <span>Marca</span>
            <input type="text" value={record.brand} onChange={(e) => patch({ brand: e.target.value })} />
          </label>
        </div>

        <div className="editor-grid">
          <label className="field">
            <span>Costo de compra ($) — lo que te sale a ti (opcional)</span>
            <MoneyInput value={cost} onValueChange={(cost_usd) => patch({ cost_usd })} />
          </label>
          <label className="field">
            <span>{dualPrice ? 'Precio Regular Lista 1 (BCV $)' : 'Precio de Venta (Ref. USD / BCV)'}</span>
            <MoneyInput required value={price1} onValueChange={(price_list1_usd) => patch({ price_list1_usd })} />
          </label>
          {dualPrice && (
            <label className="field">
              <span>Precio Lista 2 (100% Divisas $, opcional — dejar vacío si es precio único)</span>
              <OptionalMoneyInput value={price2} onValueChange={(price_list2_usd) => patch({ price_list2_usd })} />
            </label>
          )}
        </div>
        {margin && <p className="editor-margin">{margin}</p>}

        <WholesaleFields record={record} dualPrice={dualPrice} onChange={patch} />

        <VariantsBlock
          record={record}
          variantMode={variantMode}
          autoBarcode={autoBarcode}
          coding={coding.busy}
          onToggleMode={toggleMode}
          onAddRow={() => setRecord(addSizeRow)}
          onRemoveRow={(i) => setRecord((r) => removeRow(r, i))}
          onRowChange={patchVariant}
          onAutoBarcode={(i) => void autoCode(i)}
        />

        <label className="checkbox-row">
          <input type="checkbox" checked={autoBarcode} onChange={(e) => setAutoBarcode(e.target.checked)} />
          <span>Generar código de barras EAN-13 automáticamente si queda vacío</span>
        </label>

        {error && (
          <div className="error-box" role="alert">
            {error}
          </div>
        )}
        <div className="button-row">
          <button type="button" className="btn btn-light" onClick={onCancel}>
            Cancelar
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving.busy}>
            Guardar Producto
          </button>
        </div>
      </form>
    </Modal>
  );
}
