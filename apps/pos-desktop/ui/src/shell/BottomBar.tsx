// Bottom navigation on phones (below 768 pixels), clear of the safe area.

import type { Audience, ViewId } from './navigation';
import { bottomEntries } from './navigation';

interface BottomBarProps {
  audience: Audience;
  view: ViewId;
  onSelect: (view: ViewId) => void;
}

export function BottomBar({ audience, view, onSelect }: BottomBarProps) {
  const entries = bottomEntries(audience);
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
