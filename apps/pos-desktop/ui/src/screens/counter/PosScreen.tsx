// The sales counter, the screen of view "pos". A cashier finds garments by
// text, category or barcode scanner, builds the cart, takes the payments
// (direct lines or Cashea) and charges the sale; the core prices every change
// and stores the sale. The page shows the core's figures and never charges a
// stored sale twice: a charge runs at most once at a time, carries one
// request id per cart, and once the core has stored the sale the cart and the
// payment fields are reset whatever fails afterwards.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLoader } from '../../components/useLoader';
import { useMediaQuery } from '../../components/useMediaQuery';
import { createSale, errorText, formatTicketPreview, previewSaleTotals } from '../../lib/commands';
import { formatUsd, parseAmount } from '../../lib/format';
import { newRequestId } from '../../lib/requestId';
import { useToast } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  CalculatedSaleTotals,
  CreateSaleRequest,
  PaymentLineInput,
  ProductVariantDto,
  ProductWithVariantsDto,
  SaleSummaryDto,
  StoreSettingsDto,
} from '../../lib/types';
import { addVariant, cartItems, changeQty, itemCount, list1Subtotal, list2Subtotal, type Cart } from './cart';
import { CartLines } from './CartLines';
import { CartPanel } from './CartPanel';
import { CasheaCalculator } from './CasheaCalculator';
import { ALL_CATEGORIES, buildCatalogueIndex, categoryTabs, filterProducts, findByCode } from './catalogue';
import { CategoryTabs } from './CategoryTabs';
import { ChangeSection, showsChange } from './ChangeSection';
import { EMPTY_LISTS, loadCounterLists, type CounterListsCache } from './counterLists';
import { DirectPayments } from './DirectPayments';
import { PaymentPanel } from './PaymentPanel';
import {
  DEFAULT_CASHEA_LEVEL,
  casheaBase,
  casheaLines,
  defaultInitial,
  financedAmount,
  installmentAmount,
  installmentsForLevel,
  foreignPrefillProbe,
  toggleDirectMethod,
  type BsChangeMethod,
  type MethodCode,
  type PaymentMode,
} from './payments';
import { ProductCardList } from './ProductCardList';
import { ReceiptDialog } from './ReceiptDialog';
import { SearchBar } from './SearchBar';
import { SCAN_REPORT_MIN_LENGTH } from './scanner';
import { useScanner } from './useScanner';
import './counter.css';

export interface PosScreenProps {
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
  onGoToCash: () => void;
  onSaleCompleted: () => void;
  /** Where the lists of the last visit are kept; reopening the counter draws them while it reloads. */
  listsCache?: CounterListsCache;
}

export const DEFAULT_CUSTOMER = 'Contado / Cliente General';
export const PICK_PAYMENT = 'Seleccione un método de pago.';
export const CASHEA_ORDER_REQUIRED =
  'Para registrar compras con Cashea es obligatorio colocar el Número de Orden Cashea.';
export const CASHEA_OFF = 'Active Cashea en Configuración para usar esta opción.';
export const REGISTER_CLOSED = 'Caja cerrada. Abra su turno para registrar ventas.';

type NarrowTab = 'products' | 'ticket';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function PosScreen({ settings, activeRegister, onGoToCash, onSaleCompleted, listsCache }: PosScreenProps) {
  const toast = useToast();
  const wide = useMediaQuery('(min-width: 1024px)');
  const tableLines = useMediaQuery('(min-width: 768px)');
  const rate = settings.bcv_rate;
  const dualPrices = settings.enable_dual_price;

  const loadLists = useCallback(async () => {
    const fresh = await loadCounterLists();
    if (listsCache) listsCache.current = fresh;
    return fresh;
  }, [listsCache]);
  const lists = useLoader(loadLists, listsCache?.current ?? EMPTY_LISTS);

  const [search, setSearch] = useState('');
  const [category, setCategory] = useState(ALL_CATEGORIES);
  const [catalogueView, setCatalogueView] = useState(false);
  const [cart, setCart] = useState<Cart>([]);
  const [directLines, setDirectLines] = useState<PaymentLineInput[]>([]);
  const [mode, setMode] = useState<PaymentMode>('direct');
  const [changeNotes, setChangeNotes] = useState('0');
  const [bsMethod, setBsMethod] = useState<BsChangeMethod>('efectivo_bs');
  const [sellerId, setSellerId] = useState<number | null>(null);
  const [customerName, setCustomerName] = useState(DEFAULT_CUSTOMER);
  const [customerDoc, setCustomerDoc] = useState('');
  const [casheaOrder, setCasheaOrder] = useState('');
  const [level, setLevel] = useState(DEFAULT_CASHEA_LEVEL);
  const [installments, setInstallments] = useState(3);
  const [initialOverride, setInitialOverride] = useState<number | null>(null);
  const [initialMethod, setInitialMethod] = useState<MethodCode>('pago_movil');
  const [initialReference, setInitialReference] = useState('');
  const [preview, setPreview] = useState<CalculatedSaleTotals | null>(null);
  const [previewPending, setPreviewPending] = useState(false);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [receiptSale, setReceiptSale] = useState<SaleSummaryDto | null>(null);
  const [lastSale, setLastSale] = useState<SaleSummaryDto | null>(null);
  const [ticketText, setTicketText] = useState('');
  const [receiptMessage, setReceiptMessage] = useState('');
  const [narrowTab, setNarrowTab] = useState<NarrowTab>('products');

  // One id per cart, kept across retries until a charge succeeds: if the
  // core stored a sale whose reply was lost, the retry finds it instead of
  // storing it again.
  const requestId = useRef(newRequestId());
  // Set synchronously, so a second click in the same instant finds it set.
  const charging = useRef(false);

  // ---- Catalogue ----

  const index = useMemo(() => buildCatalogueIndex(lists.data.products), [lists.data.products]);
  const tabs = useMemo(() => categoryTabs(lists.data.categories, index.products), [lists.data.categories, index]);
  const filtered = useMemo(() => filterProducts(index, category, search), [index, category, search]);
  const inCart = useMemo(() => new Map(cart.map((l) => [l.variant.id as number, l.qty])), [cart]);

  const add = useCallback((product: ProductWithVariantsDto, variant: ProductVariantDto) => {
    setCart((c) => addVariant(c, product, variant));
  }, []);

  /** Looks a scanned or typed code up; true when a variant carries it. */
  const lookupCode = useCallback(
    (code: string, reportMiss: boolean): boolean => {
      const trimmed = code.trim();
      if (!trimmed) return false;
      const hit = findByCode(index, trimmed);
      if (!hit) {
        if (reportMiss) toast.error(`Código no registrado: ${trimmed}`);
        return false;
      }
      if (hit.variant.stock > 0) add(hit.product, hit.variant);
      else toast.error(`Sin stock disponible para ${hit.product.name} (${hit.variant.size}/${hit.variant.color})`);
      return true;
    },
    [index, add, toast],
  );

  useScanner(receiptSale !== null, (code) => {
    lookupCode(code, code.trim().length >= SCAN_REPORT_MIN_LENGTH);
  });

  const chooseTab = (tab: string) => {
    setCategory(tab);
    if (tab === ALL_CATEGORIES) setSearch('');
  };

  // ---- Figures ----

  const sub1 = useMemo(() => list1Subtotal(cart), [cart]);
  const sub2 = useMemo(() => list2Subtotal(cart), [cart]);
  const count = useMemo(() => itemCount(cart), [cart]);
  const cartEmpty = cart.length === 0;

  const base = useMemo(() => casheaBase(cart), [cart]);
  const initial = initialOverride ?? defaultInitial(base, level);
  const financed = financedAmount(base, initial);
  const installment = installmentAmount(financed, installments);

  // In Cashea mode the lines are built from the calculator's figures.
  const casheaPayments = useMemo(
    () =>
      mode === 'cashea'
        ? casheaLines(cartEmpty, {
            initial,
            financed,
            initialMethod,
            initialReference,
            orderNumber: casheaOrder,
            bcvRate: rate,
          })
        : null,
    [mode, cartEmpty, initial, financed, initialMethod, initialReference, casheaOrder, rate],
  );
  const payments = casheaPayments ?? directLines;

  // ---- Preview: the core prices every change; only the newest reply counts ----

  const previewSeq = useRef(0);
  useEffect(() => {
    const seq = ++previewSeq.current;
    if (cart.length === 0 || (mode === 'direct' && payments.length === 0)) {
      setPreview(null);
      setPreviewPending(false);
      // An emptied cart clears the message where it is emptied: after a sale
      // the line may already carry the text of a later step that failed.
      if (cart.length > 0) setMessage('');
      return;
    }
    setPreviewPending(true);
    previewSaleTotals(cartItems(cart), payments, parseAmount(changeNotes)).then(
      (totals) => {
        if (seq !== previewSeq.current) return;
        setPreview(totals);
        setMessage('');
        setPreviewPending(false);
      },
      (e) => {
        if (seq !== previewSeq.current) return;
        setPreview(null);
        setMessage(errorText(e));
        setPreviewPending(false);
      },
    );
  }, [cart, payments, mode, changeNotes, rate]);

  // ---- Payment panel edits ----

  const chooseMode = (next: PaymentMode) => {
    if (next === 'direct') {
      // The initial built in Cashea mode stays as a direct line; the financed part goes.
      setDirectLines(payments.filter((l) => l.method !== 'cashea_financiado'));
      setMode('direct');
      return;
    }
    if (!settings.enable_cashea) {
      setMessage(CASHEA_OFF);
      return;
    }
    setMode('cashea');
  };

  // A preview still being replaced describes older lines: what is missing is
  // then reckoned from the list-1 subtotal, as when there is no preview.
  // A foreign method that may bring the list-2 tariff asks the core what the
  // total becomes with it, and prefills what is missing of that total.
  const toggleMethod = (code: MethodCode) => {
    const fallback = preview && !previewPending ? preview.total_usd : sub1;
    const probe = foreignPrefillProbe(payments, code, sub1);
    if (probe === null || cart.length === 0) {
      setDirectLines((lines) => toggleDirectMethod(lines, code, fallback, settings));
      return;
    }
    previewSaleTotals(cartItems(cart), probe, 0).then(
      (totals) => setDirectLines((lines) => toggleDirectMethod(lines, code, totals.total_usd, settings)),
      () => setDirectLines((lines) => toggleDirectMethod(lines, code, fallback, settings)),
    );
  };

  const patchLine = (i: number, patch: Partial<PaymentLineInput>) =>
    setDirectLines((lines) => lines.map((l, j) => (j === i ? { ...l, ...patch } : l)));

  const chooseLevel = (next: number) => {
    setLevel(next);
    setInitialOverride(null);
    setInstallments((n) => installmentsForLevel(next, n));
  };

  const emptyCart = () => {
    setCart([]);
    setDirectLines([]);
    setSellerId(null);
    setMessage('');
  };

  const changeLine = (variantId: number, delta: number) => {
    const next = changeQty(cart, variantId, delta);
    setCart(next);
    if (next.length === 0) setMessage('');
  };

  // ---- Charging ----

  const resetAfterSale = () => {
    setCart([]);
    setDirectLines([]);
    setChangeNotes('0');
    setSellerId(null);
    setCasheaOrder('');
    setMode('direct');
    setInitialOverride(null);
    setInitialReference('');
    setNarrowTab('products');
    setCatalogueView(false);
    setPreview(null);
    setMessage('');
  };

  const charge = async () => {
    if (charging.current) return;
    if (!activeRegister || cart.length === 0) return;
    if (mode === 'cashea' && casheaOrder.trim() === '') {
      setMessage(CASHEA_ORDER_REQUIRED);
      return;
    }
    charging.current = true;
    setBusy(true);
    setMessage('');
    setReceiptMessage('');
    try {
      const req: CreateSaleRequest = {
        items: cartItems(cart),
        payments: [...payments],
        requested_change_usd: parseAmount(changeNotes),
        change_method_bs: bsMethod,
        seller_id: sellerId,
        customer_name: customerName,
        customer_doc: customerDoc,
        cashea_order_ref: casheaOrder.trim() === '' ? null : casheaOrder.trim(),
        request_uuid: requestId.current,
      };
      let sale: SaleSummaryDto;
      try {
        sale = await createSale(req);
      } catch (e) {
        setMessage(errorText(e));
        return;
      }

      // Stored: from here on nothing may leave this cart chargeable again.
      requestId.current = newRequestId();
      resetAfterSale();
      if (settings.auto_show_receipt) {
        try {
          const text = await formatTicketPreview(sale.id);
          setTicketText(text);
          setReceiptSale(sale);
          setLastSale(null);
        } catch (e) {
          // The sale stands; its ticket stays reachable from the counter's button.
          setLastSale(sale);
          setMessage(errorText(e));
        }
      } else {
        setLastSale(sale);
        toast.success(`Venta ${sale.ticket_number} · ${formatUsd(sale.total_usd)}`);
      }
      try {
        await lists.reload();
      } catch (e) {
        setMessage(errorText(e));
      }
      onSaleCompleted();
    } finally {
      charging.current = false;
      setBusy(false);
    }
  };

  const openLastReceipt = async () => {
    if (!lastSale) return;
    try {
      const text = await formatTicketPreview(lastSale.id);
      setTicketText(text);
      setReceiptSale(lastSale);
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  // ---- Drawing ----

  const canCharge = activeRegister !== null && preview !== null && !busy && !previewPending;
  const needsPayment = !cartEmpty && mode === 'direct' && payments.length === 0;
  const messageLine = needsPayment ? PICK_PAYMENT : message;
  const showCatalogue = cartEmpty || (wide && catalogueView);
  const totalText = formatUsd(preview ? preview.total_usd : sub1);

  const catalogueList = (emptyText: string, className = '') => (
    <ProductCardList
      className={className}
      products={filtered}
      bcvRate={rate}
      dualPrices={dualPrices}
      inCart={inCart}
      emptyText={emptyText}
      onAdd={add}
    />
  );

  const searchBar = (
    <SearchBar
      search={search}
      onSearchChange={setSearch}
      onEnterCode={(text) => lookupCode(text, false)}
      suggestions={wide && !cartEmpty && !catalogueView && search.trim() !== '' ? filtered : null}
      dualPrices={dualPrices}
      onPick={add}
    />
  );

  const categoryRow = (
    <CategoryTabs
      tabs={tabs}
      current={category}
      onChoose={chooseTab}
      lastSale={lastSale}
      onOpenReceipt={() => void openLastReceipt()}
    />
  );

  const cartPanel = (
    <CartPanel
      heading={showCatalogue ? `Catálogo Rápido (${filtered.length})` : `Prendas en Cuenta (${count})`}
      cartEmpty={cartEmpty}
      toggleLabel={wide ? (catalogueView ? `Ver Ticket (${count})` : 'Ver Catálogo') : null}
      onToggle={() => setCatalogueView((v) => !v)}
      onEmpty={emptyCart}
      customerName={customerName}
      customerDoc={customerDoc}
      onCustomerName={setCustomerName}
      onCustomerDoc={setCustomerDoc}
      body={
        showCatalogue ? (
          catalogueList('Sin resultados', wide ? '' : 'product-card-list-bounded')
        ) : (
          <CartLines
            cart={cart}
            bcvRate={rate}
            dualPrices={dualPrices}
            wide={tableLines}
            onChange={changeLine}
          />
        )
      }
    />
  );

  const paymentsBody =
    mode === 'direct' ? (
      <DirectPayments
        lines={directLines}
        cartEmpty={cartEmpty}
        binanceEnabled={settings.enable_binance}
        onToggle={toggleMethod}
        onLineChange={patchLine}
        onRemoveLine={(i) => setDirectLines((lines) => lines.filter((_, j) => j !== i))}
      />
    ) : (
      <CasheaCalculator
        level={level}
        installments={installments}
        initialOverride={initialOverride}
        initialMethod={initialMethod}
        initialReference={initialReference}
        orderNumber={casheaOrder}
        bcvRate={rate}
        figures={{ base, initial, financed, installment }}
        onLevel={chooseLevel}
        onInstallments={setInstallments}
        onInitialTyped={setInitialOverride}
        onInitialReset={() => setInitialOverride(null)}
        onInitialMethod={setInitialMethod}
        onInitialReference={setInitialReference}
        onOrderNumber={setCasheaOrder}
      />
    );

  const paymentPanel = (
    <PaymentPanel
      preview={preview}
      dualPrices={dualPrices}
      bcvRate={rate}
      list1Subtotal={sub1}
      list2Subtotal={sub2}
      mode={mode}
      onMode={chooseMode}
      payments={paymentsBody}
      change={
        showsChange(preview) ? (
          <ChangeSection
            preview={preview}
            bcvRate={rate}
            changeNotes={changeNotes}
            bsMethod={bsMethod}
            onChangeNotes={setChangeNotes}
            onBsMethod={setBsMethod}
          />
        ) : null
      }
      messageLine={messageLine}
      messageIsPrompt={needsPayment}
      sellers={lists.data.sellers}
      sellerId={sellerId}
      onSeller={setSellerId}
      canCharge={canCharge}
      busy={busy}
      onCharge={() => void charge()}
    />
  );

  const banner = !activeRegister && (
    <div className="register-closed" role="alert">
      <span>{REGISTER_CLOSED}</span>
      <button type="button" className="btn btn-dark btn-small" onClick={onGoToCash}>
        Abrir Turno de Caja
      </button>
    </div>
  );

  const receipt = receiptSale && (
    <ReceiptDialog
      sale={receiptSale}
      ticketText={ticketText}
      message={receiptMessage}
      onMessage={setReceiptMessage}
      onNewSale={() => {
        setReceiptSale(null);
        setNarrowTab('products');
      }}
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
          <div className="pos-right">{paymentPanel}</div>
        </div>
        {receipt}
      </div>
    );
  }

  return (
    <div className="pos-screen pos-narrow">
      {banner}
      <div className="pos-tabs" role="tablist" aria-label="Vista del mostrador">
        <button
          type="button"
          role="tab"
          aria-selected={narrowTab === 'products'}
          className={`pos-tab ${narrowTab === 'products' ? 'pos-tab-on' : ''}`}
          onClick={() => setNarrowTab('products')}
        >
          Catálogo ({filtered.length})
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={narrowTab === 'ticket'}
          className={`pos-tab ${narrowTab === 'ticket' ? 'pos-tab-on' : ''}`}
          onClick={() => setNarrowTab('ticket')}
        >
          Ticket ({count}){preview ? ` · ${formatUsd(preview.total_usd)}` : ''}
        </button>
      </div>
      {narrowTab === 'products' ? (
        <div className="pos-products-tab" role="tabpanel" aria-label="Catálogo">
          {searchBar}
          {categoryRow}
          {catalogueList('No hay productos que coincidan con tu búsqueda.')}
          {!cartEmpty && (
            <button type="button" className="floating-bar" onClick={() => setNarrowTab('ticket')}>
              <span>
                {count} {plural(count, 'artículo', 'artículos')} · Cobrar {totalText}
              </span>
              <span aria-hidden="true">→</span>
            </button>
          )}
        </div>
      ) : (
        <div className="pos-ticket-tab" role="tabpanel" aria-label="Ticket">
          {cartPanel}
          {paymentPanel}
        </div>
      )}
      {receipt}
    </div>
  );
}
