import { describe, expect, it } from 'vitest';
import type { PaymentLineInput, SaleSummaryDto } from '../../lib/types';
import { ALL_CATEGORIES } from './catalogue';
import { CASHEA_OFF, counterReducer, INITIAL_COUNTER, type CounterAction, type CounterState } from './counterState';
import { product, variant } from './testProducts';

const SHIRT = product({ id: 1, price_list1_usd: 10, variants: [variant({ id: 11, stock: 2 })] });
const SHIRT_M = SHIRT.variants[0];
const EMPTY_STOCK = variant({ id: 12, stock: 0 });
const line = (method: string, amount: number, currency = 'USD'): PaymentLineInput => ({
  method,
  currency,
  amount_original: amount,
  reference_code: '',
  note_serial: '',
});
const SALE = { id: 7, ticket_number: 'CBX-7', total_usd: 10 } as SaleSummaryDto;
const RATES = { bcv_rate: 40, binance_rate_factor: 1 };

const withCart = (qty: number, extra: Partial<CounterState> = {}): CounterState => ({
  ...INITIAL_COUNTER,
  cart: qty > 0 ? [{ product: SHIRT, variant: SHIRT_M, qty }] : [],
  ...extra,
});

interface Case {
  name: string;
  from: CounterState;
  action: CounterAction;
  expected: Partial<CounterState>;
}

const cases: Case[] = [
  { name: 'adding a new variant appends a line and clears the message', from: withCart(0, { message: 'Monto insuficiente' }), action: { type: 'add', product: SHIRT, variant: SHIRT_M }, expected: { cart: [{ product: SHIRT, variant: SHIRT_M, qty: 1 }], message: '' } },
  { name: 'adding up to the stock stops there and keeps the message', from: withCart(2, { message: 'x' }), action: { type: 'add', product: SHIRT, variant: SHIRT_M }, expected: { cart: withCart(2).cart, message: 'x' } },
  { name: 'a variant without stock is not added', from: withCart(0), action: { type: 'add', product: SHIRT, variant: EMPTY_STOCK }, expected: { cart: [] } },
  { name: '"−" on quantity 1 removes the line', from: withCart(1), action: { type: 'changeQty', variantId: 11, delta: -1 }, expected: { cart: [] } },
  { name: '"+" stays within the stock', from: withCart(2), action: { type: 'changeQty', variantId: 11, delta: 1 }, expected: { cart: withCart(2).cart } },
  { name: '"Vaciar" empties the cart, the lines and the seller; the customer stays', from: withCart(1, { directLines: [line('efectivo_usd', 10)], sellerId: 4, customerName: 'Ana', mode: 'direct' }), action: { type: 'emptyCart' }, expected: { cart: [], directLines: [], sellerId: null, customerName: 'Ana' } },
  { name: '"Todas" clears the search', from: withCart(0, { search: 'jean', category: 'Pantalones' }), action: { type: 'chooseTab', tab: ALL_CATEGORIES }, expected: { category: ALL_CATEGORIES, search: '' } },
  { name: 'another tab keeps the search', from: withCart(0, { search: 'jean' }), action: { type: 'chooseTab', tab: 'Pantalones' }, expected: { category: 'Pantalones', search: 'jean' } },
  { name: 'Cashea switched off says so and keeps the mode', from: withCart(1), action: { type: 'chooseMode', mode: 'cashea', payments: [], casheaEnabled: false }, expected: { mode: 'direct', message: CASHEA_OFF } },
  { name: 'Cashea switched on', from: withCart(1), action: { type: 'chooseMode', mode: 'cashea', payments: [], casheaEnabled: true }, expected: { mode: 'cashea' } },
  { name: 'back to "Contado" keeps the initial as a direct line and drops the financed one', from: withCart(1, { mode: 'cashea' }), action: { type: 'chooseMode', mode: 'direct', payments: [line('pago_movil', 120, 'VES'), line('cashea_financiado', 7)], casheaEnabled: true }, expected: { mode: 'direct', directLines: [line('pago_movil', 120, 'VES')] } },
  { name: 'a method without a line is prefilled with what is missing', from: withCart(1), action: { type: 'toggleMethod', code: 'pago_movil', targetUsd: 10, rates: RATES }, expected: { directLines: [line('pago_movil', 400, 'VES')] } },
  { name: 'a method with a line loses it', from: withCart(1, { directLines: [line('efectivo_usd', 10)] }), action: { type: 'toggleMethod', code: 'efectivo_usd', targetUsd: 10, rates: RATES }, expected: { directLines: [] } },
  { name: 'editing one line leaves the others', from: withCart(1, { directLines: [line('efectivo_usd', 5), line('binance', 5)] }), action: { type: 'patchLine', index: 1, patch: { reference_code: 'B-1' } }, expected: { directLines: [line('efectivo_usd', 5), { ...line('binance', 5), reference_code: 'B-1' }] } },
  { name: '"×" removes one line', from: withCart(1, { directLines: [line('efectivo_usd', 5), line('binance', 5)] }), action: { type: 'removeLine', index: 0 }, expected: { directLines: [line('binance', 5)] } },
  { name: 'a level clears the override and caps the installments above its most', from: withCart(1, { level: 3, installments: 6, initialOverride: 20 }), action: { type: 'chooseLevel', level: 2 }, expected: { level: 2, installments: 3, initialOverride: null } },
  { name: 'a level within its most keeps the installments', from: withCart(1, { level: 3, installments: 6 }), action: { type: 'chooseLevel', level: 5 }, expected: { installments: 6 } },
  { name: 'typing the change in notes clears the message', from: withCart(1, { message: 'Alerta' }), action: { type: 'edit', fields: { changeNotes: '5' } }, expected: { changeNotes: '5', message: '' } },
  { name: 'typing the customer keeps the message', from: withCart(1, { message: 'Alerta' }), action: { type: 'edit', fields: { customerName: 'Eva' } }, expected: { customerName: 'Eva', message: 'Alerta' } },
  { name: 'a charge empties the message and the receipt message', from: withCart(1, { message: 'a', receiptMessage: 'b' }), action: { type: 'chargeStarted' }, expected: { message: '', receiptMessage: '' } },
  {
    name: 'a stored sale resets the cart and payment fields, keeps the search, customer and Cashea choices',
    from: withCart(1, { search: 'jean', customerName: 'Eva', customerDoc: 'V-1', directLines: [line('efectivo_usd', 10)], changeNotes: '3', bsMethod: 'pago_movil', sellerId: 4, casheaOrder: 'CSH-1', mode: 'cashea', level: 5, installments: 9, initialOverride: 4, initialMethod: 'punto_venta', initialReference: '77', narrowTab: 'ticket', catalogueView: true, message: 'x' }),
    action: { type: 'saleStored', sale: SALE },
    expected: { search: 'jean', customerName: 'Eva', customerDoc: 'V-1', cart: [], directLines: [], changeNotes: '0', bsMethod: 'pago_movil', sellerId: null, casheaOrder: '', mode: 'direct', level: 5, installments: 9, initialOverride: null, initialMethod: 'punto_venta', initialReference: '', narrowTab: 'products', catalogueView: false, message: '', lastSale: SALE },
  },
  { name: 'the receipt right after a charge takes the sale from the button', from: withCart(0, { lastSale: SALE }), action: { type: 'receiptOpened', sale: SALE, ticketText: 'T', fromCharge: true }, expected: { receiptSale: SALE, ticketText: 'T', lastSale: null } },
  { name: 'the receipt from the button keeps it', from: withCart(0, { lastSale: SALE }), action: { type: 'receiptOpened', sale: SALE, ticketText: 'T', fromCharge: false }, expected: { receiptSale: SALE, lastSale: SALE } },
  { name: '"Nueva Venta" closes the receipt and shows the products', from: withCart(0, { receiptSale: SALE, narrowTab: 'ticket' }), action: { type: 'newSale' }, expected: { receiptSale: null, narrowTab: 'products' } },
];

describe('counterReducer', () => {
  it.each(cases)('$name', ({ from, action, expected }) => {
    expect(counterReducer(from, action)).toMatchObject(expected);
  });

  it('returns the same state when an action changes nothing, so nothing is drawn or priced again', () => {
    const full = withCart(2);
    expect(counterReducer(full, { type: 'add', product: SHIRT, variant: SHIRT_M })).toBe(full);
    expect(counterReducer(full, { type: 'changeQty', variantId: 99, delta: 1 })).toBe(full);
  });
});
