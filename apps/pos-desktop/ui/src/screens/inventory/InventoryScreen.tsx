// The inventory view ("inventory"): the product catalogue and its stock in
// eight subtabs. The screen loads the lists all subtabs work from, keeps each
// subtab's half-done work (an entry being prepared, the label queue, pending
// wholesale edits, the forms) for as long as it is shown, and reloads
// everything after each change. Every command failure shows the core's text:
// in the red line under the subtab bar for the categories, exchanges and
// layaways, as an error notice elsewhere.

import { BulkImportDialog } from '../bulk-import/BulkImportDialog';
import { InventoryBar } from './InventoryBar';
import type { ShellSubtab } from './inventoryLists';
import { InventoryPanel } from './InventoryPanel';
import { ProductEditorDialog } from './ProductEditorDialog';
import { useInventory } from './useInventory';
import './inventory.css';

export interface InventoryScreenProps {
  bcvRate?: number;
  enableDualPrice: boolean;
  requestedSubtab?: string;
  onSubtabChanged?: (subtab: ShellSubtab) => void;
}

export function InventoryScreen({ bcvRate, enableDualPrice, requestedSubtab, onSubtabChanged }: InventoryScreenProps) {
  const inventory = useInventory({ requestedSubtab, onSubtabChanged });
  const { state, edit } = inventory;
  const dualPrice = enableDualPrice;

  return (
    <div className="inventory-screen">
      <InventoryBar
        subtab={state.subtab}
        onChoose={inventory.choose}
        onImport={() => edit({ importOpen: true })}
        onNewProduct={inventory.openNewProduct}
      />

      {state.error && (
        <div className="error-box inventory-error" role="alert">
          {state.error}
        </div>
      )}

      <div className="inventory-panel" role="tabpanel" aria-labelledby={`inventory-tab-${state.subtab}`}>
        <InventoryPanel inventory={inventory} dualPrice={dualPrice} />
      </div>

      {state.editor && (
        <ProductEditorDialog
          session={state.editor}
          categories={state.lists.categories}
          dualPrice={dualPrice}
          onCategoryCreated={inventory.categoryCreated}
          onCancel={() => edit({ editor: null })}
          onSaved={inventory.productSaved}
        />
      )}

      {/* Mounted while the screen is shown, so its choices hold between openings. */}
      <BulkImportDialog
        open={state.importOpen}
        bcvRate={bcvRate ?? 1}
        enableDualPrice={dualPrice}
        onClose={() => edit({ importOpen: false })}
        onImported={inventory.reloadAfter}
      />
    </div>
  );
}
