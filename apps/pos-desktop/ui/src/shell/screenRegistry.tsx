// The screens the shell can show, one entry per view: what it draws and
// which of the shell's records it gets. A view without an entry shows the
// placeholder panel. Adding a screen is adding one entry here.

import type { ReactNode } from 'react';
import type { ActiveRegisterDto, ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import { BranchesScreen } from '../screens/branches/BranchesScreen';
import { CashRegisterScreen } from '../screens/cash/CashRegisterScreen';
import { CasheaReceivablesScreen } from '../screens/cashea/CasheaReceivablesScreen';
import { PosScreen } from '../screens/counter/PosScreen';
import { EmployeesScreen } from '../screens/employees/EmployeesScreen';
import { ExpensesScreen } from '../screens/expenses/ExpensesScreen';
import { InventoryScreen } from '../screens/inventory/InventoryScreen';
import { SalesAnalyticsScreen } from '../screens/analytics/SalesAnalyticsScreen';
import { SettingsScreen } from '../screens/settings/SettingsScreen';
import type { ViewId } from './navigation';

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
