// The root of the page. It learns at start who is logged in and which store
// settings apply, shows the login until a user is known, and then frames
// every screen: navigation by role, the header with the BCV rate and the sync
// badge, the PIN banner and dialogs, and the periodic cloud sync. It owns the
// records several screens share (user, settings, open register, cloud status)
// and hands them down as props. Runs on the page's single script thread.

import { useCallback, useEffect, useRef, useState } from 'react';
import { getActiveRegister, getCloudStatus, getCurrentUser, getStoreSettings, logoutUser } from '../lib/commands';
import { useCloudSyncTimer } from '../lib/useCloudSyncTimer';
import { useLoader } from '../components/useLoader';
import type { ActiveRegisterDto, ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import { LoginScreen } from '../screens/login/LoginScreen';
import type { CounterLists } from '../screens/counter/counterLists';
import { BcvRateDialog } from './BcvRateDialog';
import { BottomBar } from './BottomBar';
import { ChangePinDialog } from './ChangePinDialog';
import { FALLBACK_SETTINGS } from './fallbackSettings';
import { Header } from './Header';
import { audienceOf, viewAfterLogin, type ViewId } from './navigation';
import { PinBanner } from './PinBanner';
import { QuickMenuSheet } from './QuickMenuSheet';
import { Sidebar } from './Sidebar';
import { useSyncRound } from './useSyncRound';
import { ViewOutlet } from './ViewOutlet';

interface ShellStart {
  user: ActiveUser | null;
  settings: StoreSettingsDto;
  cloud: CloudSyncStatusDto | null;
}

// Who is logged in, the store settings and the cloud status, each read on
// its own so that one failure leaves the others (settings fall back).
async function readShellStart(): Promise<ShellStart> {
  const [u, s, c] = await Promise.allSettled([getCurrentUser(), getStoreSettings(), getCloudStatus()]);
  return {
    user: u.status === 'fulfilled' ? (u.value ?? null) : null,
    settings: s.status === 'fulfilled' && s.value ? s.value : { ...FALLBACK_SETTINGS },
    cloud: c.status === 'fulfilled' ? (c.value ?? null) : null,
  };
}

export function AppShell() {
  const [started, setStarted] = useState(false);
  const [user, setUser] = useState<ActiveUser | null>(null);
  const [settings, setSettings] = useState<StoreSettingsDto | null>(null);
  const [cloud, setCloud] = useState<CloudSyncStatusDto | null>(null);
  const [activeRegister, setActiveRegister] = useState<ActiveRegisterDto | null>(null);
  const [view, setView] = useState<ViewId>('pos');
  const [subtab, setSubtab] = useState('catalog');
  const [menuOpen, setMenuOpen] = useState(false);
  const [rateOpen, setRateOpen] = useState(false);
  const [pinOpen, setPinOpen] = useState(false);
  // The counter's catalogue between visits: shown at once when the counter
  // opens again, while the counter reloads it in the background.
  const counterLists = useRef<CounterLists | null>(null);

  // Start: none of the three failures is shown; the login follows either way.
  const start = useLoader(readShellStart, null);
  useEffect(() => {
    if (!start.data) return;
    setUser(start.data.user);
    setSettings(start.data.settings);
    setCloud(start.data.cloud);
    setStarted(true);
  }, [start.data]);

  // Re-reads the open register, the settings and the cloud status. A failure
  // of the first two changes nothing; the cloud status is optional.
  const refreshStrict = useCallback(async () => {
    const [register, fresh, status] = await Promise.all([
      getActiveRegister(),
      getStoreSettings(),
      getCloudStatus().catch(() => null),
    ]);
    setActiveRegister(register ?? null);
    setSettings(fresh);
    if (status) setCloud(status);
  }, []);

  const refreshShell = useCallback(() => {
    refreshStrict().catch(() => undefined);
  }, [refreshStrict]);

  const userId = user?.id ?? null;
  const role = user?.role ?? null;
  const mustChangePin = user?.must_change_pin ?? false;

  // A cashier only keeps the till's views when the user or the role changes.
  useEffect(() => {
    if (userId === null) return;
    setView((v) => viewAfterLogin(role, v));
  }, [userId, role]);

  // Refresh after a login, and again once a forced PIN change is done: until
  // then the core refuses the register and settings reads.
  useEffect(() => {
    if (userId === null) return;
    refreshShell();
  }, [userId, mustChangePin, refreshShell]);

  const { syncing, sync } = useSyncRound(refreshStrict, setCloud);

  useCloudSyncTimer(userId, cloud, () => sync(false));

  // Back to the login screen: after a logout, or when the core ended the
  // session itself (a restored backup brings its own users).
  const endSession = () => {
    setUser(null);
    setMenuOpen(false);
    setRateOpen(false);
    setPinOpen(false);
  };

  const logout = async () => {
    try {
      await logoutUser();
    } catch {
      return; // still logged in; nothing to show
    }
    endSession();
  };

  if (!started || !settings) {
    return <div className="boot-screen">Iniciando CARBUNEX...</div>;
  }
  if (!user) {
    return <LoginScreen onLoggedIn={setUser} />;
  }

  const audience = audienceOf(user.role);
  const select = (next: ViewId) => {
    setView(next);
    setMenuOpen(false);
  };

  return (
    <div className="app-layout">
      <Header
        settings={settings}
        cloud={cloud}
        syncing={syncing}
        onOpenMenu={() => setMenuOpen(true)}
        onOpenRate={() => setRateOpen(true)}
        onSync={() => sync(true)}
        onLogout={() => void logout()}
      />
      {user.must_change_pin && <PinBanner onChangePin={() => setPinOpen(true)} />}
      <div className="app-body">
        <Sidebar audience={audience} view={view} onSelect={setView} />
        <main className={`main-area ${view === 'pos' ? 'main-area-flush' : ''}`}>
          <ViewOutlet
            view={view}
            context={{
              user,
              settings,
              activeRegister,
              goTo: select,
              refreshShell,
              onSettingsUpdated: setSettings,
              onCloudUpdated: setCloud,
              onUserUpdated: setUser,
              onSessionEnded: endSession,
              inventorySubtab: subtab,
              onInventorySubtabChanged: setSubtab,
              counterLists,
            }}
          />
        </main>
      </div>
      <BottomBar audience={audience} view={view} onSelect={select} />

      {menuOpen && (
        <QuickMenuSheet
          audience={audience}
          storeName={settings.store_name}
          view={view}
          subtab={subtab}
          onSelect={(next, nextSubtab) => {
            if (nextSubtab) setSubtab(nextSubtab);
            select(next);
          }}
          onClose={() => setMenuOpen(false)}
        />
      )}
      {rateOpen && (
        <BcvRateDialog
          currentRate={settings.bcv_rate}
          onRateStored={(rate) => setSettings((s) => (s ? { ...s, bcv_rate: rate } : s))}
          onClose={() => setRateOpen(false)}
        />
      )}
      {(pinOpen || user.must_change_pin) && (
        <ChangePinDialog
          forced={user.must_change_pin}
          onChanged={(updated) => {
            setUser(updated);
            setPinOpen(false);
          }}
          onCancel={() => setPinOpen(false)}
        />
      )}
    </div>
  );
}
