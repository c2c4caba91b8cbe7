// The views of the page and which entries each kind of user gets in the
// sidebar (wide windows), the bottom bar (phones) and the quick menu.
// Owners and supervisors get every view; cashiers only the till's.

import {
  Boxes,
  Building2,
  CalendarDays,
  QrCode,
  Receipt,
  Settings,
  ShoppingBag,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';

export type ViewId =
  | 'pos'
  | 'inventory'
  | 'sales'
  | 'branches'
  | 'cashea'
  | 'cash'
  | 'expenses'
  | 'employees'
  | 'settings';

export interface NavEntry {
  view: ViewId;
  label: string;
  icon: LucideIcon;
}

export interface QuickMenuEntry {
  view: ViewId;
  label: string;
  subtab?: string;
}

/** Views a cashier keeps when logging in; any other sends them to "pos". */
export const CASHIER_KEPT_VIEWS: readonly ViewId[] = ['pos', 'cash', 'cashea'];

/** Screen titles, also used by the placeholders of views still to come. */
export const VIEW_TITLES: Record<ViewId, string> = {
  pos: 'Punto de Venta',
  inventory: 'Inventario',
  sales: 'Ventas',
  branches: 'Sucursales',
  cashea: 'Cashea',
  cash: 'Caja',
  expenses: 'Gastos',
  employees: 'Personal',
  settings: 'Configuración',
};

const PRIVILEGED_SIDEBAR: NavEntry[] = [
  { view: 'pos', label: 'POS', icon: ShoppingBag },
  { view: 'inventory', label: 'Inventario', icon: Boxes },
  { view: 'sales', label: 'Ventas', icon: CalendarDays },
  { view: 'branches', label: 'Sucursales', icon: Building2 },
  { view: 'cashea', label: 'Cashea', icon: QrCode },
  { view: 'cash', label: 'Caja', icon: Receipt },
  { view: 'expenses', label: 'Gastos', icon: Wallet },
  { view: 'employees', label: 'Personal', icon: Users },
];

const CASHIER_SIDEBAR: NavEntry[] = [
  { view: 'pos', label: 'POS', icon: ShoppingBag },
  { view: 'cashea', label: 'Cashea', icon: QrCode },
  { view: 'cash', label: 'Caja', icon: Receipt },
  { view: 'expenses', label: 'Gastos', icon: Wallet },
];

/** Set apart at the bottom of the sidebar, for owners and supervisors. */
export const SETTINGS_ENTRY: NavEntry = { view: 'settings', label: 'Config', icon: Settings };

const PRIVILEGED_BOTTOM: NavEntry[] = [
  { view: 'pos', label: 'Vender', icon: ShoppingBag },
  { view: 'inventory', label: 'Stock', icon: Boxes },
  { view: 'sales', label: 'Ventas', icon: CalendarDays },
  { view: 'branches', label: 'Tiendas', icon: Building2 },
  { view: 'cash', label: 'Caja', icon: Receipt },
];

const CASHIER_BOTTOM: NavEntry[] = [
  { view: 'pos', label: 'Vender', icon: ShoppingBag },
  { view: 'cashea', label: 'Cashea', icon: QrCode },
  { view: 'expenses', label: 'Gastos', icon: Wallet },
  { view: 'cash', label: 'Caja', icon: Receipt },
];

const PRIVILEGED_QUICK: QuickMenuEntry[] = [
  { view: 'pos', label: 'Punto de Venta (Caja)' },
  { view: 'inventory', label: 'Inventario y Catálogo', subtab: 'catalog' },
  { view: 'inventory', label: 'Ingreso / Compra de Mercancía', subtab: 'restock' },
  { view: 'sales', label: 'Calendario y Ventas (Mes / Año)' },
  { view: 'branches', label: 'Sucursales (Nube / .cbxsync)' },
  { view: 'cash', label: 'Caja y Cierres' },
  { view: 'expenses', label: 'Gastos y Egresos del Negocio' },
  { view: 'cashea', label: 'Cuentas por Cobrar Cashea' },
  { view: 'employees', label: 'Equipo y Comisiones' },
  { view: 'settings', label: 'Configuración, Tasa BCV y Nube' },
];

const CASHIER_QUICK: QuickMenuEntry[] = [
  { view: 'pos', label: 'Punto de Venta (Caja)' },
  { view: 'cash', label: 'Mi Caja y Cierre' },
  { view: 'expenses', label: 'Gastos y Egresos' },
  { view: 'cashea', label: 'Cuentas por Cobrar Cashea' },
];

export const sidebarEntries = (privileged: boolean): NavEntry[] => (privileged ? PRIVILEGED_SIDEBAR : CASHIER_SIDEBAR);
export const bottomEntries = (privileged: boolean): NavEntry[] => (privileged ? PRIVILEGED_BOTTOM : CASHIER_BOTTOM);
export const quickMenuEntries = (privileged: boolean): QuickMenuEntry[] =>
  privileged ? PRIVILEGED_QUICK : CASHIER_QUICK;
