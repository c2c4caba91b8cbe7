// The sales counter, the screen of view "pos". A cashier finds garments by
// text, category or barcode scanner, builds the cart, takes the payments
// (direct lines or Cashea) and charges the sale; the core prices every change
// and stores the sale. What the counter does lives in `useCounter`; this file
// only lays its parts out, in two columns from 1024 px and in two tabs below.

import { useMediaQuery } from '../../components/useMediaQuery';
import { formatUsd } from '../../lib/format';
import type { ActiveRegisterDto, StoreSettingsDto } from '../../lib/types';
import { CartLines } from './CartLines';
import { CartPanel } from './CartPanel';
import { CategoryTabs } from './CategoryTabs';
import type { CounterListsCache } from './counterLists';
import { CounterPayments } from './CounterPayments';
import { FloatingChargeBar, NarrowTabs } from './NarrowTabs';
import { ProductCardList } from './ProductCardList';
import { ReceiptDialog } from './ReceiptDialog';
import { RegisterClosedBanner } from './RegisterClosedBanner';
import { SearchBar } from './SearchBar';
import { useCounter } from './useCounter';
import './counter.css';

export { CASHEA_OFF, DEFAULT_CUSTOMER } from './counterState';
export { CASHEA_ORDER_REQUIRED, PICK_PAYMENT } from './useCounter';
export { REGISTER_CLOSED } from './RegisterClosedBanner';

export interface PosScreenProps {
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
  onGoToCash: () => void;
  onSaleCompleted: () => void;
  /** Where the lists of the last visit are kept; reopening the counter draws them while it reloads. */
  listsCache?: CounterListsCache;
}

export function PosScreen(props: PosScreenProps) {
  const counter = useCounter(props);
  const { state, edit, dispatch, settings, figures, filtered, priced } = counter;
  const wide = useMediaQuery('(min-width: 1024px)');
  const tableLines = useMediaQuery('(min-width: 768px)');
  const rate = settings.bcv_rate;
  const dualPrices = settings.enable_dual_price;
  const showCatalogue = figures.cartEmpty || (wide && state.catalogueView);

  const catalogueList = (emptyText: string, className = '') => (
    <ProductCardList
      className={className}
      products={filtered}
      bcvRate={rate}
      dualPrices={dualPrices}
      inCart={counter.inCart}
      emptyText={emptyText}
      onAdd={counter.add}
    />
  );

  const searchBar = (
    <SearchBar
      search={state.search}
      onSearchChange={(search) => edit({ search })}
      onEnterCode={(text) => counter.lookupCode(text, false)}
      suggestions={wide && !figures.cartEmpty && !state.catalogueView && state.search.trim() !== '' ? filtered : null}
      dualPrices={dualPrices}
      onPick={counter.add}
    />
  );

  const categoryRow = (
    <CategoryTabs
      tabs={counter.tabs}
      current={state.category}
      onChoose={(tab) => dispatch({ type: 'chooseTab', tab })}
      lastSale={state.lastSale}
      onOpenReceipt={() => state.lastSale && counter.openLastReceipt(state.lastSale)}
    />
  );

  const cartPanel = (
    <CartPanel
      heading={showCatalogue ? `Catálogo Rápido (${filtered.length})` : `Prendas en Cuenta (${figures.count})`}
      cartEmpty={figures.cartEmpty}
      toggleLabel={wide ? (state.catalogueView ? `Ver Ticket (${figures.count})` : 'Ver Catálogo') : null}
      onToggle={() => dispatch({ type: 'toggleCatalogue' })}
      onEmpty={() => dispatch({ type: 'emptyCart' })}
      customerName={state.customerName}
      customerDoc={state.customerDoc}
      onCustomerName={(customerName) => edit({ customerName })}
      onCustomerDoc={(customerDoc) => edit({ customerDoc })}
      body={
        showCatalogue ? (
          catalogueList('Sin resultados', wide ? '' : 'product-card-list-bounded')
        ) : (
          <CartLines
            cart={state.cart}
            bcvRate={rate}
            dualPrices={dualPrices}
            wide={tableLines}
            onChange={(variantId, delta) => dispatch({ type: 'changeQty', variantId, delta })}
          />
        )
      }
    />
  );

  const banner = !props.activeRegister && <RegisterClosedBanner onGoToCash={props.onGoToCash} />;
  const receipt = state.receiptSale && (
    <ReceiptDialog
      sale={state.receiptSale}
      ticketText={state.ticketText}
      message={state.receiptMessage}
      onMessage={(receiptMessage) => edit({ receiptMessage })}
      onNewSale={() => dispatch({ type: 'newSale' })}
    />
  );

  if (wide) {
    return (
      <div className="pos-screen pos-wide">
        {banner}
        <div className="pos-columns">
          <div className="pos-left">
            {searchBar}
            {categoryRow}
            {cartPanel}
          </div>
          <div className="pos-right">
            <CounterPayments counter={counter} />
          </div>
        </div>
        {receipt}
      </div>
    );
  }

  const toTicket = () => edit({ narrowTab: 'ticket' });
  return (
    <div className="pos-screen pos-narrow">
      {banner}
      <NarrowTabs
        tab={state.narrowTab}
        onTab={(narrowTab) => edit({ narrowTab })}
        productCount={filtered.length}
        itemCount={figures.count}
        totalUsd={priced.preview ? priced.preview.total_usd : null}
      />
      {state.narrowTab === 'products' ? (
        <div className="pos-products-tab" role="tabpanel" aria-label="Catálogo">
          {searchBar}
          {categoryRow}
          {catalogueList('No hay productos que coincidan con tu búsqueda.')}
          {!figures.cartEmpty && (
            <FloatingChargeBar
              count={figures.count}
              totalText={formatUsd(priced.preview ? priced.preview.total_usd : figures.sub1)}
              onOpen={toTicket}
            />
          )}
        </div>
      ) : (
        <div className="pos-ticket-tab" role="tabpanel" aria-label="Ticket">
          {cartPanel}
          <CounterPayments counter={counter} />
        </div>
      )}
      {receipt}
    </div>
  );
}
