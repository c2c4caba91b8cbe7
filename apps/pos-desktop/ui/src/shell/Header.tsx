// The bar across the top: logo with the store's name (opens the quick menu),
// the BCV rate (opens its dialog), the sync badge and "Salir".

import { LogOut } from 'lucide-react';
import { BrandLogo } from '../components/BrandLogo';
import { formatBs } from '../lib/format';
import type { CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import { SyncBadge } from './SyncBadge';
import { syncIsOn } from './syncBadgeLook';

interface HeaderProps {
  settings: StoreSettingsDto;
  cloud: CloudSyncStatusDto | null;
  syncing: boolean;
  onOpenMenu: () => void;
  onOpenRate: () => void;
  onSync: () => void;
  onLogout: () => void;
}

export function Header({ settings, cloud, syncing, onOpenMenu, onOpenRate, onSync, onLogout }: HeaderProps) {
  return (
    <header className="app-header">
      <button
        type="button"
        className="header-logo"
        title="Abrir menú de opciones CARBUNEX"
        aria-label="Abrir menú de opciones CARBUNEX"
        onClick={onOpenMenu}
      >
        <BrandLogo compact />
        <span className="header-store-name">{settings.store_name}</span>
      </button>
      <div className="header-actions">
        <button type="button" className="rate-button mono" title="Cambiar o sincronizar Tasa BCV" onClick={onOpenRate}>
          {`BCV ${formatBs(settings.bcv_rate)}`}
        </button>
        {syncIsOn(cloud) && <SyncBadge status={cloud} syncing={syncing} onClick={onSync} />}
        <button type="button" className="btn btn-light btn-small" onClick={onLogout}>
          <LogOut size={16} aria-hidden="true" />
          <span className="header-logout-text">Salir</span>
        </button>
      </div>
    </header>
  );
}
