// The fixed lists of the expenses form: categories (stored as these texts)
// and the ways an expense is paid, with whether the method is cash from the
// drawer and which currency it belongs to.

import type { CurrencyCode } from '../../lib/types';

export const EXPENSE_CATEGORIES: readonly string[] = [
  'Proveedores / Mercancía',
  'Alquiler',
  'Servicios (Luz/Agua/Internet)',
  'Nómina / Sueldos',
  'Flete / Delivery',
  'Bolsas / Empaques',
  'Publicidad',
  'Mantenimiento',
  'Impuestos / Permisos',
  'Otros',
];

export type ExpenseMethodCode =
  | 'efectivo_usd'
  | 'efectivo_bs'
  | 'pago_movil'
  | 'zelle'
  | 'transferencia'
  | 'binance'
  | 'otro';

export interface ExpensePaymentMethod {
  code: ExpenseMethodCode;
  label: string;
  cash: boolean;
  /** null: fits either currency. */
  currency: CurrencyCode | null;
}

export const EXPENSE_PAYMENT_METHODS: readonly ExpensePaymentMethod[] = [
  { code: 'efectivo_usd', label: 'Efectivo USD', cash: true, currency: 'USD' },
  { code: 'efectivo_bs', label: 'Efectivo Bs', cash: true, currency: 'VES' },
  { code: 'pago_movil', label: 'Pago Móvil', cash: false, currency: 'VES' },
  { code: 'zelle', label: 'Zelle', cash: false, currency: 'USD' },
  { code: 'transferencia', label: 'Transferencia Bancaria', cash: false, currency: 'VES' },
  { code: 'binance', label: 'Binance Pay (USDT)', cash: false, currency: 'USD' },
  { code: 'otro', label: 'Otro método', cash: false, currency: null },
];

/** The label of a method code; a code not in the list shows as itself. */
export function methodLabel(code: string): string {
  return EXPENSE_PAYMENT_METHODS.find((m) => m.code === code)?.label ?? code;
}

/** Only cash paid from the drawer can be taken out of the open register. */
export function isCashMethod(code: string): boolean {
  return EXPENSE_PAYMENT_METHODS.find((m) => m.code === code)?.cash ?? false;
}

/**
 * The method after the currency is switched: a method of the other
 * currency family becomes that currency's cash; "otro" fits both and stays.
 */
export function methodForCurrency(method: ExpenseMethodCode, currency: CurrencyCode): ExpenseMethodCode {
  const family = EXPENSE_PAYMENT_METHODS.find((m) => m.code === method)?.currency ?? null;
  if (family === null || family === currency) return method;
  return currency === 'VES' ? 'efectivo_bs' : 'efectivo_usd';
}
