// Bottom navigation on phones (below 768 pixels), clear of the safe area.

import type { ViewId } from './navigation';
import { bottomEntries } from './navigation';

interface BottomBarProps {
  privileged: boolean;
  view: ViewId;
  onSelect: (view: ViewId) => void;
}

export function BottomBar({ privileged, view, onSelect }: BottomBarProps) {
  const entries = bottomEntries(privileged);
  return (
    <nav className={`bottom-bar cols-${entries.length}`} aria-label="Navegación inferior">
      {entries.map((entry) => {
        const Icon = entry.icon;
        const active = entry.view === view;
        return (
          <button
            key={entry.view}
            type="button"
            className={`bottom-entry ${active ? 'active' : ''}`}
            aria-current={active ? 'page' : undefined}
            onClick={() => onSelect(entry.view)}
          >
            <Icon size={20} aria-hidden="true" />
            <span>{entry.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
