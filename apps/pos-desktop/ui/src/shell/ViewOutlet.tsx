// The screen of the current view, drawn from the screen registry with the
// shell's records. A view whose screen comes in a later version shows a
// placeholder panel. A screen whose code is still being fetched shows
// "Cargando..." in its place.

import { Suspense } from 'react';
import { PlaceholderScreen } from '../components/PlaceholderScreen';
import { screenFor, type ScreenContext, type ViewId } from './screenRegistry';

interface ViewOutletProps {
  view: ViewId;
  context: ScreenContext;
}

export function ViewOutlet({ view, context }: ViewOutletProps) {
  const entry = screenFor(view);
  if (!entry.render) return <PlaceholderScreen title={entry.title} />;
  return (
    // One boundary per view: going to another screen and back mounts the
    // screen afresh, so it reads its lists again as it always has.
    <Suspense key={view} fallback={<p className="muted load-busy screen-loading">Cargando...</p>}>
      {entry.render(context)}
    </Suspense>
  );
}
