// The screens the shell can show, one entry per view: what it draws and
// which of the shell's records it gets. A view without an entry shows the
// placeholder panel. Adding a screen is adding one entry here.
//
// The counter is part of the page's first load; every back-office screen is
// its own chunk, fetched the first time its view is opened (ViewOutlet shows
// a short loading line meanwhile), so the counter paints sooner.

import { lazy, type ComponentType, type ReactNode } from 'react';
import type { ActiveRegisterDto, ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import { PosScreen } from '../screens/counter/PosScreen';
import type { CounterListsCache } from '../screens/counter/counterLists';
import type { ViewId } from './navigation';

/** A screen module's named export as a lazily loaded component. */
function lazyScreen<P>(load: () => Promise<ComponentType<P>>) {
  return lazy(async () => ({ default: await load() }));
}

const BranchesScreen = lazyScreen(() => import('../screens/branches/BranchesScreen').then((m) => m.BranchesScreen));
const CashRegisterScreen = lazyScreen(() => import('../screens/cash/CashRegisterScreen').then((m) => m.CashRegisterScreen));
const CasheaReceivablesScreen = lazyScreen(() =>
  import('../screens/cashea/CasheaReceivablesScreen').then((m) => m.CasheaReceivablesScreen),
);
const EmployeesScreen = lazyScreen(() => import('../screens/employees/EmployeesScreen').then((m) => m.EmployeesScreen));
const ExpensesScreen = lazyScreen(() => import('../screens/expenses/ExpensesScreen').then((m) => m.ExpensesScreen));
const InventoryScreen = lazyScreen(() => import('../screens/inventory/InventoryScreen').then((m) => m.InventoryScreen));
const SalesAnalyticsScreen = lazyScreen(() =>
  import('../screens/analytics/SalesAnalyticsScreen').then((m) => m.SalesAnalyticsScreen),
);
const SettingsScreen = lazyScreen(() => import('../screens/settings/SettingsScreen').then((m) => m.SettingsScreen));

/** What the shell owns and hands to whichever screen is shown. */
export interface ScreenContext {
  user: ActiveUser;
  settings: StoreSettingsDto;
  activeRegister: ActiveRegisterDto | null;
  /** Switches the shell to another view. */
  goTo: (view: ViewId) => void;
  /** Re-reads the open register, the settings and the cloud status. */
  refreshShell: () => void;
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
  onUserUpdated: (user: ActiveUser) => void;
  /** The core ended the session: the shell returns to the login screen. */
  onSessionEnded: () => void;
  /** The inventory subtab the shell asks for ("catalog" or "restock"). */
  inventorySubtab: string;
  /** Stores a subtab chosen inside the inventory screen. */
  onInventorySubtabChanged: (subtab: string) => void;
  /** The counter's last loaded lists, kept while the shell lives so reopening the counter draws at once. */
  counterLists: CounterListsCache;
}

export interface ScreenEntry {
  view: ViewId;
  render: (ctx: ScreenContext) => ReactNode;
}

export const SCREENS: readonly ScreenEntry[] = [
  {
    view: 'pos',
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
    render: (ctx) => (
      <InventoryScreen
        bcvRate={ctx.settings.bcv_rate}
        enableDualPrice={ctx.settings.enable_dual_price}
        requestedSubtab={ctx.inventorySubtab}
        onSubtabChanged={ctx.onInventorySubtabChanged}
      />
    ),
  },
  {
    view: 'sales',
    render: (ctx) => <SalesAnalyticsScreen user={ctx.user} />,
  },
  {
    view: 'branches',
    render: (ctx) => <BranchesScreen user={ctx.user} onBranchDataImported={ctx.refreshShell} />,
  },
  {
    view: 'cashea',
    render: () => <CasheaReceivablesScreen />,
  },
  {
    view: 'cash',
    render: (ctx) => (
      <CashRegisterScreen user={ctx.user} activeRegister={ctx.activeRegister} onRegisterChanged={ctx.refreshShell} />
    ),
  },
  {
    view: 'expenses',
    render: (ctx) => <ExpensesScreen user={ctx.user} settings={ctx.settings} activeRegister={ctx.activeRegister} />,
  },
  {
    view: 'employees',
    render: (ctx) => <EmployeesScreen user={ctx.user} />,
  },
  {
    view: 'settings',
    render: (ctx) => (
      <SettingsScreen
        user={ctx.user}
        settings={ctx.settings}
        onSettingsUpdated={ctx.onSettingsUpdated}
        onCloudUpdated={ctx.onCloudUpdated}
        onUserUpdated={ctx.onUserUpdated}
        onSessionEnded={ctx.onSessionEnded}
      />
    ),
  },
];

export const screenFor = (view: ViewId): ScreenEntry | undefined => SCREENS.find((s) => s.view === view);
