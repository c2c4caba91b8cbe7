// The shown subtab of the inventory, with the lists, the draft and the
// reload each one works from.

import { CatalogueTab } from './CatalogueTab';
import { CategoriesTab } from './CategoriesTab';
import { EntryHistory } from './EntryHistory';
import { ExchangesTab } from './ExchangesTab';
import { KardexTab } from './KardexTab';
import { LabelsTab } from './LabelsTab';
import { LayawaysTab } from './LayawaysTab';
import { RestockTab } from './RestockTab';
import type { Inventory } from './useInventory';
import { WholesaleTab } from './WholesaleTab';

interface InventoryPanelProps {
  inventory: Inventory;
  dualPrice: boolean;
}

export function InventoryPanel({ inventory, dualPrice }: InventoryPanelProps) {
  const { state, drafts, edit, reload, index, choices } = inventory;
  const { lists } = state;
  const setError = (error: string) => edit({ error });

  switch (state.subtab) {
    case 'catalog':
      return (
        <CatalogueTab
          products={lists.products}
          dualPrice={dualPrice}
          onLabels={inventory.queueProductLabels}
          onEdit={inventory.openEditor}
        />
      );
    case 'restock':
      return (
        <RestockTab
          index={index}
          draft={state.restock}
          onDraft={drafts.restock}
          onNewProduct={inventory.openNewProduct}
          onRecorded={inventory.afterEntry}
          history={
            <EntryHistory
              view={state.history}
              onMode={inventory.changeHistoryMode}
              onDates={inventory.changeHistory}
              onToggle={inventory.toggleHistoryBatch}
              onBatchLabels={inventory.queueBatchLabels}
            />
          }
        />
      );
    case 'wholesale':
      return (
        <WholesaleTab
          products={lists.products}
          categories={lists.categories}
          dualPrice={dualPrice}
          draft={state.wholesale}
          onDraft={drafts.wholesale}
          reload={reload}
        />
      );
    case 'labels':
      return <LabelsTab index={index} missing={inventory.missing} draft={state.labels} onDraft={drafts.labels} reload={reload} />;
    case 'categories':
      return (
        <CategoriesTab
          categories={lists.categories}
          name={state.categoryName}
          onName={(categoryName) => edit({ categoryName })}
          setError={setError}
          reload={reload}
        />
      );
    case 'exchanges':
      return (
        <ExchangesTab
          sales={lists.sales}
          choices={choices}
          form={state.exchange}
          onForm={drafts.exchange}
          setError={setError}
          reload={reload}
        />
      );
    case 'layaways':
      return (
        <LayawaysTab
          layaways={lists.layaways}
          choices={choices}
          form={state.layaway}
          onForm={drafts.layaway}
          setError={setError}
          reload={reload}
        />
      );
    case 'kardex':
      return <KardexTab rows={lists.kardex} view={state.kardexView} onView={(kardexView) => edit({ kardexView })} />;
  }
}
