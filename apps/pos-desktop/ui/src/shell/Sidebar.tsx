// Left navigation from 768 pixels of width; settings set apart at the bottom
// for owners and supervisors.

import type { Audience, NavEntry, ViewId } from './navigation';
import { sidebarApartEntries, sidebarEntries } from './navigation';

interface NavProps {
  audience: Audience;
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

export function Sidebar({ audience, view, onSelect }: NavProps) {
  const apart = sidebarApartEntries(audience);
  return (
    <nav className="sidebar" aria-label="Navegación principal">
      <div className="sidebar-main">
        {sidebarEntries(audience).map((entry) => (
          <SidebarButton key={entry.view} entry={entry} active={entry.view === view} onSelect={onSelect} />
        ))}
      </div>
      {apart.length > 0 && (
        <div className="sidebar-bottom">
          {apart.map((entry) => (
            <SidebarButton key={entry.view} entry={entry} active={entry.view === view} onSelect={onSelect} />
          ))}
        </div>
      )}
    </nav>
  );
}
