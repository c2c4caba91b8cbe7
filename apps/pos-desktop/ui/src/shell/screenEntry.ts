// What an entry of the screen registry says about a screen, and the shell's
// records every screen may draw from.

import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import type { ActiveRegisterDto, ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import type { CounterListsCache } from '../screens/counter/counterLists';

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

/** Who an entry is for: owners and supervisors, or the till's staff. */
export type Audience = 'privileged' | 'cashier';

/** A place in one of the navigations; `at` orders the entries of that navigation. */
export interface NavPlace {
  label: string;
  at: number;
  /** Who gets this place; the screen's own audience when left out. */
  seenBy?: readonly Audience[];
}

export interface SidebarPlace extends NavPlace {
  /** Set apart at the bottom of the sidebar. */
  apart?: boolean;
}

export interface QuickMenuPlace extends NavPlace {
  /** The inventory subtab the entry opens. */
  subtab?: string;
}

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
  title: string;
  icon: LucideIcon;
  /** Who sees the screen in the navigation. */
  seenBy: readonly Audience[];
  /** A cashier who logs in while this view is shown stays on it; any other view sends them to the counter. */
  keptForCashier?: boolean;
  sidebar?: SidebarPlace;
  bottomBar?: NavPlace;
  quickMenu?: readonly QuickMenuPlace[];
  /** What the view draws; a view still to come shows a placeholder panel with its title. */
  render?: (ctx: ScreenContext) => ReactNode;
}
