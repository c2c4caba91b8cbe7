// The inventory's head: the subtab bar and the buttons that reach the
// merchandise entry, the spreadsheet import and a new product from any subtab.

import { SUBTABS, type SubtabId } from './inventoryLists';

interface InventoryBarProps {
  subtab: SubtabId;
  onChoose: (subtab: SubtabId) => void;
  onImport: () => void;
  onNewProduct: () => void;
}

export function InventoryBar({ subtab, onChoose, onImport, onNewProduct }: InventoryBarProps) {
  return (
    <div className="inventory-bar">
      <div className="subtab-bar" role="tablist" aria-label="Secciones del inventario">
        {SUBTABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`inventory-tab-${t.id}`}
            aria-selected={subtab === t.id}
            className={`subtab ${subtab === t.id ? 'subtab-on' : ''}`}
            onClick={() => onChoose(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div className="inventory-actions">
        {subtab !== 'restock' && (
          <button type="button" className="btn btn-light btn-small" onClick={() => onChoose('restock')}>
            + Ingresar Mercancía
          </button>
        )}
        <button type="button" className="btn btn-light btn-small" onClick={onImport}>
          Importar Excel / CSV
        </button>
        <button type="button" className="btn btn-primary btn-small" onClick={onNewProduct}>
          + Nuevo Producto
        </button>
      </div>
    </div>
  );
}
