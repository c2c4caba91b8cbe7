// What the counter holds while it is shown: the search and tabs, the cart,
// the payment fields of both modes, the seller and customer, the message
// line and the receipt. One pure reducer changes it, so every rule about how
// an action touches the cart and the payments is written (and tested) once.
// A change to what the core prices clears the message line: the old text
// described an older cart.

import type { PaymentLineInput, ProductVariantDto, ProductWithVariantsDto, SaleSummaryDto } from '../../lib/types';
import { addVariant, changeQty, type Cart } from './cart';
import { ALL_CATEGORIES } from './catalogue';
import {
  DEFAULT_CASHEA_LEVEL,
  installmentsForLevel,
  toggleDirectMethod,
  type BsChangeMethod,
  type MethodCode,
  type PaymentMode,
} from './payments';

export const DEFAULT_CUSTOMER = 'Contado / Cliente General';
export const CASHEA_OFF = 'Active Cashea en Configuración para usar esta opción.';

export type NarrowTab = 'products' | 'ticket';

export interface CounterState {
  search: string;
  category: string;
  catalogueView: boolean;
  narrowTab: NarrowTab;
  cart: Cart;
  directLines: PaymentLineInput[];
  mode: PaymentMode;
  changeNotes: string;
  bsMethod: BsChangeMethod;
  sellerId: number | null;
  customerName: string;
  customerDoc: string;
  casheaOrder: string;
  level: number;
  installments: number;
  initialOverride: number | null;
  initialMethod: MethodCode;
  initialReference: string;
  message: string;
  receiptSale: SaleSummaryDto | null;
  lastSale: SaleSummaryDto | null;
  ticketText: string;
  receiptMessage: string;
}

export const INITIAL_COUNTER: CounterState = {
  search: '',
  category: ALL_CATEGORIES,
  catalogueView: false,
  narrowTab: 'products',
  cart: [],
  directLines: [],
  mode: 'direct',
  changeNotes: '0',
  bsMethod: 'efectivo_bs',
  sellerId: null,
  customerName: DEFAULT_CUSTOMER,
  customerDoc: '',
  casheaOrder: '',
  level: DEFAULT_CASHEA_LEVEL,
  installments: 3,
  initialOverride: null,
  initialMethod: 'pago_movil',
  initialReference: '',
  message: '',
  receiptSale: null,
  lastSale: null,
  ticketText: '',
  receiptMessage: '',
};

/** Fields a form control edits directly, with nothing else following from them. */
export type FieldEdit = Partial<
  Pick<
    CounterState,
    | 'search'
    | 'narrowTab'
    | 'bsMethod'
    | 'sellerId'
    | 'customerName'
    | 'customerDoc'
    | 'installments'
    | 'initialOverride'
    | 'initialMethod'
    | 'initialReference'
    | 'casheaOrder'
    | 'changeNotes'
    | 'message'
    | 'receiptMessage'
  >
>;

export type CounterAction =
  | { type: 'edit'; fields: FieldEdit }
  | { type: 'chooseTab'; tab: string }
  | { type: 'toggleCatalogue' }
  | { type: 'add'; product: ProductWithVariantsDto; variant: ProductVariantDto }
  | { type: 'changeQty'; variantId: number; delta: number }
  | { type: 'emptyCart' }
  /** `payments` are the lines in use when the switch is made (Cashea's own lines in Cashea mode). */
  | { type: 'chooseMode'; mode: PaymentMode; payments: readonly PaymentLineInput[]; casheaEnabled: boolean }
  | { type: 'toggleMethod'; code: MethodCode; targetUsd: number; rates: { bcv_rate: number; binance_rate_factor: number } }
  | { type: 'patchLine'; index: number; patch: Partial<PaymentLineInput> }
  | { type: 'removeLine'; index: number }
  | { type: 'chooseLevel'; level: number }
  | { type: 'chargeStarted' }
  | { type: 'saleStored'; sale: SaleSummaryDto }
  | { type: 'receiptOpened'; sale: SaleSummaryDto; ticketText: string; fromCharge: boolean }
  | { type: 'newSale' };

/** What a completed sale leaves: the cart and payment fields as at the start; search, customer and Cashea choices stay. */
function afterSale(s: CounterState, sale: SaleSummaryDto): CounterState {
  return {
    ...s,
    cart: INITIAL_COUNTER.cart,
    directLines: INITIAL_COUNTER.directLines,
    changeNotes: INITIAL_COUNTER.changeNotes,
    sellerId: null,
    casheaOrder: '',
    mode: 'direct',
    initialOverride: null,
    initialReference: '',
    narrowTab: 'products',
    catalogueView: false,
    message: '',
    lastSale: sale,
  };
}

/** Edited fields that change the payment lines or the requested change, so the core prices again. */
const PRICED_FIELDS: ReadonlySet<keyof FieldEdit> = new Set([
  'changeNotes',
  'casheaOrder',
  'initialOverride',
  'initialMethod',
  'initialReference',
]);

/** A change of what the core prices: the message line describing the old one goes. */
const priced = (s: CounterState, next: Partial<CounterState>): CounterState => ({ ...s, ...next, message: '' });

export function counterReducer(s: CounterState, a: CounterAction): CounterState {
  switch (a.type) {
    case 'edit': {
      const next = { ...s, ...a.fields };
      const repriced = Object.keys(a.fields).some((k) => PRICED_FIELDS.has(k as keyof FieldEdit));
      return repriced && !('message' in a.fields) ? { ...next, message: '' } : next;
    }
    case 'chooseTab':
      return { ...s, category: a.tab, search: a.tab === ALL_CATEGORIES ? '' : s.search };
    case 'toggleCatalogue':
      return { ...s, catalogueView: !s.catalogueView };
    case 'add': {
      const cart = addVariant(s.cart, a.product, a.variant);
      return cart === s.cart ? s : priced(s, { cart });
    }
    case 'changeQty': {
      const cart = changeQty(s.cart, a.variantId, a.delta);
      return cart === s.cart ? s : priced(s, { cart });
    }
    case 'emptyCart':
      return priced(s, { cart: [], directLines: [], sellerId: null });
    case 'chooseMode':
      if (a.mode === 'direct') {
        // The initial built in Cashea mode stays as a direct line; the financed part goes.
        return priced(s, { mode: 'direct', directLines: a.payments.filter((l) => l.method !== 'cashea_financiado') });
      }
      if (!a.casheaEnabled) return { ...s, message: CASHEA_OFF };
      return priced(s, { mode: 'cashea' });
    case 'toggleMethod':
      return priced(s, { directLines: toggleDirectMethod(s.directLines, a.code, a.targetUsd, a.rates) });
    case 'patchLine':
      return priced(s, { directLines: s.directLines.map((l, i) => (i === a.index ? { ...l, ...a.patch } : l)) });
    case 'removeLine':
      return priced(s, { directLines: s.directLines.filter((_, i) => i !== a.index) });
    case 'chooseLevel':
      return priced(s, { level: a.level, initialOverride: null, installments: installmentsForLevel(a.level, s.installments) });
    case 'chargeStarted':
      return { ...s, message: '', receiptMessage: '' };
    case 'saleStored':
      return afterSale(s, a.sale);
    case 'receiptOpened':
      // Right after a charge the dialog takes the sale; the button keeps reaching it once closed.
      return { ...s, receiptSale: a.sale, ticketText: a.ticketText, lastSale: a.fromCharge ? null : s.lastSale };
    case 'newSale':
      return { ...s, receiptSale: null, narrowTab: 'products' };
  }
}
