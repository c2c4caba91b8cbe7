// The screen of the current view, drawn from the screen registry with the
// shell's records. Views whose screens come in later versions show a
// placeholder panel. A screen whose code is still being fetched shows
// "Cargando..." in its place.

import { Suspense } from 'react';
import { PlaceholderScreen } from '../components/PlaceholderScreen';
import { VIEW_TITLES, type ViewId } from './navigation';
import { screenFor, type ScreenContext } from './screenRegistry';

interface ViewOutletProps {
  view: ViewId;
  context: ScreenContext;
}

export function ViewOutlet({ view, context }: ViewOutletProps) {
  const entry = screenFor(view);
  if (entry) {
    return (
      <Suspense fallback={<p className="muted load-busy screen-loading">Cargando...</p>}>
        {entry.render(context)}
      </Suspense>
    );
  }
  return <PlaceholderScreen title={VIEW_TITLES[view]} />;
}
