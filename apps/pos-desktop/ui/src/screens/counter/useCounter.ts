// Everything the counter does, apart from drawing: its state (one reducer),
// the lists (drawn at once from the shell's copy of the last visit and
// reloaded after that first frame), the catalogue filter and code lookup,
// the Cashea figures and lines, the priced totals, and the charge. The
// charge runs at most once at a time, carries one request id per cart, and
// once the core has stored the sale the cart and the payment fields are
// reset whatever fails afterwards.

import { useCallback, useMemo, useReducer, useRef } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { createSale, errorText, formatTicketPreview, previewSaleTotals } from '../../lib/commands';
import { formatUsd, parseAmount } from '../../lib/format';
import { newRequestId } from '../../lib/requestId';
import { useToast } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  CreateSaleRequest,
  ProductVariantDto,
  ProductWithVariantsDto,
  SaleSummaryDto,
  StoreSettingsDto,
} from '../../lib/types';
import { cartItems, itemCount, list1Subtotal, list2Subtotal } from './cart';
import { categoryTabs, filterProducts, findByCode } from './catalogue';
import { counterReducer, INITIAL_COUNTER, type CounterAction, type FieldEdit } from './counterState';
import { afterNextPaint, EMPTY_LISTS, loadCounterLists, type CounterListsCache } from './counterLists';
import {
  casheaBase,
  casheaLines,
  defaultInitial,
  financedAmount,
  foreignPrefillProbe,
  installmentAmount,
  type MethodCode,
} from './payments';
import { SCAN_REPORT_MIN_LENGTH } from './scanner';
import { useSalePreview } from './useSalePreview';
import { useScanner } from './useScanner';

export const PICK_PAYMENT = 'Seleccione un método de pago.';
export const CASHEA_ORDER_REQUIRED =
  'Para registrar compras con Cashea es obligatorio colocar el Número de Orden Cashea.';

export interface CounterInputs {
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
  onSaleCompleted: () => void;
  listsCache?: CounterListsCache;
}

export function useCounter({ settings, activeRegister, onSaleCompleted, listsCache }: CounterInputs) {
  const toast = useToast();
  const [state, dispatch] = useReducer(counterReducer, INITIAL_COUNTER);
  const edit = useCallback((fields: FieldEdit) => dispatch({ type: 'edit', fields }), []);
  const rate = settings.bcv_rate;

  // The lists of the last visit draw in the first frame; the fresh ones are
  // asked for only after it, so reopening the counter never waits on them.
  const cached = useRef(listsCache?.current ?? null);
  const loadLists = useCallback(async () => {
    if (cached.current) {
      cached.current = null;
      await afterNextPaint();
    }
    const fresh = await loadCounterLists();
    if (listsCache) listsCache.current = fresh;
    return fresh;
  }, [listsCache]);
  const lists = useLoader(loadLists, listsCache?.current ?? EMPTY_LISTS);
  const { index, categories, sellers } = lists.data;

  // ---- Catalogue ----
  const { cart, search, category } = state;
  const tabs = useMemo(() => categoryTabs(categories, index.products), [categories, index]);
  const filtered = useMemo(() => filterProducts(index, category, search), [index, category, search]);
  const inCart = useMemo(() => new Map(cart.map((l) => [l.variant.id as number, l.qty])), [cart]);
  const add = useCallback(
    (product: ProductWithVariantsDto, variant: ProductVariantDto) => dispatch({ type: 'add', product, variant }),
    [],
  );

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
  useScanner(state.receiptSale !== null, (code) => {
    lookupCode(code, code.trim().length >= SCAN_REPORT_MIN_LENGTH);
  });

  // ---- Figures and payment lines ----
  const sub1 = useMemo(() => list1Subtotal(cart), [cart]);
  const sub2 = useMemo(() => list2Subtotal(cart), [cart]);
  const count = useMemo(() => itemCount(cart), [cart]);
  const cartEmpty = cart.length === 0;
  const base = useMemo(() => casheaBase(cart), [cart]);
  const initial = state.initialOverride ?? defaultInitial(base, state.level);
  const financed = financedAmount(base, initial);
  const cashea = { base, initial, financed, installment: installmentAmount(financed, state.installments) };
  const { mode, initialMethod, initialReference, casheaOrder, directLines } = state;
  // In Cashea mode the lines are built from the calculator's figures.
  const casheaPayments = useMemo(
    () =>
      mode === 'cashea'
        ? casheaLines(cartEmpty, { initial, financed, initialMethod, initialReference, orderNumber: casheaOrder, bcvRate: rate })
        : null,
    [mode, cartEmpty, initial, financed, initialMethod, initialReference, casheaOrder, rate],
  );
  const payments = casheaPayments ?? directLines;
  const priced = useSalePreview(cart, payments, mode, state.changeNotes, settings);

  // A preview still being confirmed may describe older lines: what is missing
  // is then reckoned from the list-1 subtotal. A foreign method that may bring
  // the list-2 tariff asks the core what the total becomes with it.
  const toggleMethod = (code: MethodCode) => {
    const rates = { bcv_rate: rate, binance_rate_factor: settings.binance_rate_factor };
    const fallback = priced.preview && !priced.pending ? priced.preview.total_usd : sub1;
    const toggle = (targetUsd: number): void => dispatch({ type: 'toggleMethod', code, targetUsd, rates });
    const probe = foreignPrefillProbe(payments, code, sub1);
    if (probe === null || cartEmpty) return toggle(fallback);
    void previewSaleTotals(cartItems(cart), probe, 0).then(
      (totals) => toggle(totals.total_usd),
      () => toggle(fallback),
    );
  };

  const chooseMode = (next: 'direct' | 'cashea') =>
    dispatch({ type: 'chooseMode', mode: next, payments, casheaEnabled: settings.enable_cashea });

  // ---- Charging and the receipt ----
  // One id per cart, kept across retries until a charge succeeds: if the core
  // stored a sale whose reply was lost, the retry finds it instead of storing it again.
  const requestId = useRef(newRequestId());
  const charging = useAction();
  const receipt = useAction();
  const showMessage = (message: string) => dispatch({ type: 'edit', fields: { message } });

  const charge = () => {
    if (!activeRegister || cartEmpty) return;
    if (mode === 'cashea' && casheaOrder.trim() === '') return showMessage(CASHEA_ORDER_REQUIRED);
    const order = casheaOrder.trim();
    const req: CreateSaleRequest = {
      items: cartItems(cart),
      payments: [...payments],
      requested_change_usd: parseAmount(state.changeNotes),
      change_method_bs: state.bsMethod,
      seller_id: state.sellerId,
      customer_name: state.customerName,
      customer_doc: state.customerDoc,
      cashea_order_ref: order === '' ? null : order,
      request_uuid: requestId.current,
    };
    void charging.run(
      async () => {
        dispatch({ type: 'chargeStarted' });
        const sale = await createSale(req);
        // Stored: from here on nothing may leave this cart chargeable again.
        requestId.current = newRequestId();
        dispatch({ type: 'saleStored', sale });
        if (settings.auto_show_receipt) {
          // The sale stands whatever the ticket text does; its button reaches it.
          await formatTicketPreview(sale.id).then(
            (ticketText) => dispatch({ type: 'receiptOpened', sale, ticketText, fromCharge: true }),
            (e) => showMessage(errorText(e)),
          );
        } else {
          toast.success(`Venta ${sale.ticket_number} · ${formatUsd(sale.total_usd)}`);
        }
        await lists.reload().catch((text: string) => showMessage(text));
        onSaleCompleted();
      },
      undefined,
      showMessage,
    );
  };

  const openLastReceipt = (sale: SaleSummaryDto) =>
    void receipt
      .run(() => formatTicketPreview(sale.id))
      .then((ticketText) => {
        if (ticketText !== undefined) dispatch({ type: 'receiptOpened', sale, ticketText, fromCharge: false });
      });

  const needsPayment = !cartEmpty && mode === 'direct' && payments.length === 0;
  return {
    state,
    dispatch: dispatch as (action: CounterAction) => void,
    edit,
    settings,
    tabs,
    filtered,
    inCart,
    add,
    lookupCode,
    sellers,
    figures: { sub1, sub2, count, cartEmpty, cashea },
    priced,
    toggleMethod,
    chooseMode,
    charge,
    busy: charging.busy,
    canCharge: activeRegister !== null && priced.preview !== null && !charging.busy && !priced.pending,
    openLastReceipt,
    needsPayment,
    messageLine: needsPayment ? PICK_PAYMENT : state.message || priced.error,
  };
}

export type Counter = ReturnType<typeof useCounter>;
