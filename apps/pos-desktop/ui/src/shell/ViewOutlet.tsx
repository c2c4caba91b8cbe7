// The screen of the current view with the props the shell hands it. Views
// whose screens come in later versions show a placeholder panel.

import { PlaceholderScreen } from '../components/PlaceholderScreen';
import type { ActiveUser, CloudSyncStatusDto, StoreSettingsDto } from '../lib/types';
import { SettingsScreen } from '../screens/settings/SettingsScreen';
import { VIEW_TITLES, type ViewId } from './navigation';

interface ViewOutletProps {
  view: ViewId;
  user: ActiveUser;
  settings: StoreSettingsDto;
  onSettingsUpdated: (settings: StoreSettingsDto) => void;
  onCloudUpdated: (status: CloudSyncStatusDto) => void;
  onUserUpdated: (user: ActiveUser) => void;
}

export function ViewOutlet({ view, user, settings, onSettingsUpdated, onCloudUpdated, onUserUpdated }: ViewOutletProps) {
  if (view === 'settings') {
    return (
      <SettingsScreen
        user={user}
        settings={settings}
        onSettingsUpdated={onSettingsUpdated}
        onCloudUpdated={onCloudUpdated}
        onUserUpdated={onUserUpdated}
      />
    );
  }
  return <PlaceholderScreen title={VIEW_TITLES[view]} />;
}
