// The quick menu behind the logo: a sheet rising from the bottom on phones,
// a centred dialog from 768 pixels. An entry with a subtab opens the
// inventory on that subtab.

import { BrandLogo } from '../components/BrandLogo';
import type { Audience, ViewId } from './navigation';
import { quickMenuEntries } from './navigation';

interface QuickMenuSheetProps {
  audience: Audience;
  storeName: string;
  view: ViewId;
  subtab: string;
  onSelect: (view: ViewId, subtab?: string) => void;
  onClose: () => void;
}

export function QuickMenuSheet({ audience, storeName, view, subtab, onSelect, onClose }: QuickMenuSheetProps) {
  return (
    <div
      className="overlay overlay-sheet"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="quick-menu" role="dialog" aria-modal="true" aria-label="Menú de opciones">
        <div className="quick-menu-head">
          <BrandLogo compact />
          <span className="quick-menu-store">{storeName}</span>
          <button type="button" className="icon-button" aria-label="Cerrar" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="quick-menu-list">
          {quickMenuEntries(audience).map((entry) => {
            const active = entry.view === view && (entry.subtab === undefined || entry.subtab === subtab);
            return (
              <button
                key={`${entry.view}-${entry.subtab ?? ''}`}
                type="button"
                className={`quick-menu-entry ${active ? 'active' : ''}`}
                onClick={() => onSelect(entry.view, entry.subtab)}
              >
                {entry.label}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
