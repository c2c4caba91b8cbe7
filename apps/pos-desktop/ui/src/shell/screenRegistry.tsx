// Every screen of the page, one entry each: its view id, title and icon, who
// sees it, where it sits in the navigation (sidebar, phone bottom bar, quick
// menu) and what it draws with the shell's records. The sidebar, the bottom
// bar, the quick menu, the screen titles and the views a cashier keeps all
// read this list (see navigation.ts). Adding a screen is adding one entry.
//
// The counter is part of the page's first load; every back-office screen is
// its own chunk, fetched the first time its view is opened (ViewOutlet shows
// a short loading line meanwhile), so the counter paints sooner.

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
} from 'lucide-react';
import { lazy, type ComponentType, type ReactNode } from 'react';
import { PosScreen } from '../screens/counter/PosScreen';
import type { Audience, ScreenContext, ScreenEntry, ViewId } from './screenEntry';

export type { Audience, NavPlace, QuickMenuPlace, ScreenContext, ScreenEntry, SidebarPlace, ViewId } from './screenEntry';

const EVERYONE: readonly Audience[] = ['privileged', 'cashier'];
const PRIVILEGED: readonly Audience[] = ['privileged'];
const CASHIER: readonly Audience[] = ['cashier'];

/** A screen module's named export, fetched the first time it is drawn, with its props from the shell's records. */
function lazyScreen<P extends object>(
  load: () => Promise<ComponentType<P>>,
  props: (ctx: ScreenContext) => P,
): (ctx: ScreenContext) => ReactNode {
  const Screen = lazy(async () => ({ default: await load() })) as unknown as ComponentType<P>;
  return (ctx) => <Screen {...props(ctx)} />;
}

export const SCREENS: readonly ScreenEntry[] = [
  {
    view: 'pos',
    title: 'Punto de Venta',
    icon: ShoppingBag,
    seenBy: EVERYONE,
    keptForCashier: true,
    sidebar: { label: 'POS', at: 1 },
    bottomBar: { label: 'Vender', at: 1 },
    quickMenu: [{ label: 'Punto de Venta (Caja)', at: 1 }],
    render: (ctx) => (
      <PosScreen
        settings={ctx.settings}
        activeRegister={ctx.activeRegister}
        onGoToCash={() => ctx.goTo('cash')}
        onSaleCompleted={ctx.refreshShell}
        listsCache={ctx.counterLists}
      />
    ),
  },
  {
    view: 'inventory',
    title: 'Inventario',
    icon: Boxes,
    seenBy: PRIVILEGED,
    sidebar: { label: 'Inventario', at: 2 },
    bottomBar: { label: 'Stock', at: 2 },
    quickMenu: [
      { label: 'Inventario y Catálogo', at: 2, subtab: 'catalog' },
      { label: 'Ingreso / Compra de Mercancía', at: 3, subtab: 'restock' },
    ],
    render: lazyScreen(
      () => import('../screens/inventory/InventoryScreen').then((m) => m.InventoryScreen),
      (ctx) => ({
        bcvRate: ctx.settings.bcv_rate,
        enableDualPrice: ctx.settings.enable_dual_price,
        requestedSubtab: ctx.inventorySubtab,
        onSubtabChanged: ctx.onInventorySubtabChanged,
      }),
    ),
  },
  {
    view: 'sales',
    title: 'Ventas',
    icon: CalendarDays,
    seenBy: PRIVILEGED,
    sidebar: { label: 'Ventas', at: 3 },
    bottomBar: { label: 'Ventas', at: 3 },
    quickMenu: [{ label: 'Calendario y Ventas (Mes / Año)', at: 4 }],
    render: lazyScreen(
      () => import('../screens/analytics/SalesAnalyticsScreen').then((m) => m.SalesAnalyticsScreen),
      (ctx) => ({ user: ctx.user }),
    ),
  },
  {
    view: 'branches',
    title: 'Sucursales',
    icon: Building2,
    seenBy: PRIVILEGED,
    sidebar: { label: 'Sucursales', at: 4 },
    bottomBar: { label: 'Tiendas', at: 4 },
    quickMenu: [{ label: 'Sucursales (Nube / .cbxsync)', at: 5 }],
    render: lazyScreen(
      () => import('../screens/branches/BranchesScreen').then((m) => m.BranchesScreen),
      (ctx) => ({ user: ctx.user, onBranchDataImported: ctx.refreshShell }),
    ),
  },
  {
    view: 'cashea',
    title: 'Cashea',
    icon: QrCode,
    seenBy: EVERYONE,
    keptForCashier: true,
    sidebar: { label: 'Cashea', at: 5 },
    // Owners reach it from the sidebar and the quick menu; the phone bar keeps their five.
    bottomBar: { label: 'Cashea', at: 5, seenBy: CASHIER },
    quickMenu: [{ label: 'Cuentas por Cobrar Cashea', at: 8 }],
    render: lazyScreen(
      () => import('../screens/cashea/CasheaReceivablesScreen').then((m) => m.CasheaReceivablesScreen),
      () => ({}),
    ),
  },
  {
    view: 'cash',
    title: 'Caja',
    icon: Receipt,
    seenBy: EVERYONE,
    keptForCashier: true,
    sidebar: { label: 'Caja', at: 6 },
    bottomBar: { label: 'Caja', at: 7 },
    quickMenu: [
      { label: 'Caja y Cierres', at: 6, seenBy: PRIVILEGED },
      { label: 'Mi Caja y Cierre', at: 6, seenBy: CASHIER },
    ],
    render: lazyScreen(
      () => import('../screens/cash/CashRegisterScreen').then((m) => m.CashRegisterScreen),
      (ctx) => ({ user: ctx.user, activeRegister: ctx.activeRegister, onRegisterChanged: ctx.refreshShell }),
    ),
  },
  {
    view: 'expenses',
    title: 'Gastos',
    icon: Wallet,
    seenBy: EVERYONE,
    sidebar: { label: 'Gastos', at: 7 },
    bottomBar: { label: 'Gastos', at: 6, seenBy: CASHIER },
    quickMenu: [
      { label: 'Gastos y Egresos del Negocio', at: 7, seenBy: PRIVILEGED },
      { label: 'Gastos y Egresos', at: 7, seenBy: CASHIER },
    ],
    render: lazyScreen(
      () => import('../screens/expenses/ExpensesScreen').then((m) => m.ExpensesScreen),
      (ctx) => ({ user: ctx.user, settings: ctx.settings, activeRegister: ctx.activeRegister }),
    ),
  },
  {
    view: 'employees',
    title: 'Personal',
    icon: Users,
    seenBy: PRIVILEGED,
    sidebar: { label: 'Personal', at: 8 },
    quickMenu: [{ label: 'Equipo y Comisiones', at: 9 }],
    render: lazyScreen(
      () => import('../screens/employees/EmployeesScreen').then((m) => m.EmployeesScreen),
      (ctx) => ({ user: ctx.user }),
    ),
  },
  {
    view: 'settings',
    title: 'Configuración',
    icon: Settings,
    seenBy: PRIVILEGED,
    sidebar: { label: 'Config', at: 9, apart: true },
    quickMenu: [{ label: 'Configuración, Tasa BCV y Nube', at: 10 }],
    render: lazyScreen(
      () => import('../screens/settings/SettingsScreen').then((m) => m.SettingsScreen),
      (ctx) => ({
        user: ctx.user,
        settings: ctx.settings,
        onSettingsUpdated: ctx.onSettingsUpdated,
        onCloudUpdated: ctx.onCloudUpdated,
        onUserUpdated: ctx.onUserUpdated,
        onSessionEnded: ctx.onSessionEnded,
      }),
    ),
  },
];

export function screenFor(view: ViewId): ScreenEntry {
  const entry = SCREENS.find((s) => s.view === view);
  if (!entry) throw new Error(`Vista sin pantalla: ${view}`);
  return entry;
}
