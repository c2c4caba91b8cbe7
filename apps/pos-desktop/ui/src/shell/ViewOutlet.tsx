// The screen of the current view, drawn from the screen registry with the
// shell's records. Views whose screens come in later versions show a
// placeholder panel.

import { PlaceholderScreen } from '../components/PlaceholderScreen';
import { VIEW_TITLES, type ViewId } from './navigation';
import { screenFor, type ScreenContext } from './screenRegistry';

interface ViewOutletProps {
  view: ViewId;
  context: ScreenContext;
}

export function ViewOutlet({ view, context }: ViewOutletProps) {
  const entry = screenFor(view);
  if (entry) return <>{entry.render(context)}</>;
  return <PlaceholderScreen title={VIEW_TITLES[view]} />;
}
