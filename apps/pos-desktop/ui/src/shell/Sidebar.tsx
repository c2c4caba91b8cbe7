// Left navigation from 768 pixels of width; settings set apart at the bottom
// for owners and supervisors.

import type { NavEntry, ViewId } from './navigation';
import { SETTINGS_ENTRY, sidebarEntries } from './navigation';

interface NavProps {
  privileged: boolean;
  view: ViewId;
  onSelect: (view: ViewId) => void;
}

function SidebarButton({ entry, active, onSelect }: { entry: NavEntry; active: boolean; onSelect: (v: ViewId) => void }) {
  const Icon = entry.icon;
  return (
    <button
      type="button"
      className={`sidebar-entry ${active ? 'active' : ''}`}
      aria-current={active ? 'page' : undefined}
      onClick={() => onSelect(entry.view)}
    >
      <Icon size={20} aria-hidden="true" />
      <span>{entry.label}</span>
    </button>
  );
}

export function Sidebar({ privileged, view, onSelect }: NavProps) {
  return (
    <nav className="sidebar" aria-label="Navegación principal">
      <div className="sidebar-main">
        {sidebarEntries(privileged).map((entry) => (
          <SidebarButton key={entry.view} entry={entry} active={entry.view === view} onSelect={onSelect} />
        ))}
      </div>
      {privileged && (
        <div className="sidebar-bottom">
          <SidebarButton entry={SETTINGS_ENTRY} active={view === 'settings'} onSelect={onSelect} />
        </div>
      )}
    </nav>
  );
}
