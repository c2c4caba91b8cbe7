// What each kind of user gets in the sidebar (wide windows), the bottom bar
// (phones) and the quick menu, and the views a cashier keeps, all read from
// the one screen registry. Owners and supervisors get
// every view; cashiers only the till's.

import type { LucideIcon } from 'lucide-react';
import { isPrivileged } from '../lib/roles';
import { SCREENS, screenFor, type Audience, type NavPlace, type ScreenEntry, type ViewId } from './screenRegistry';

export type { Audience, ViewId } from './screenRegistry';

export interface NavEntry {
  view: ViewId;
  label: string;
  icon: LucideIcon;
}

export interface QuickMenuEntry {
  view: ViewId;
  label: string;
  subtab?: string;
}

/** The audience of a logged-in role. */
export const audienceOf = (role: string | null | undefined): Audience => (isPrivileged(role) ? 'privileged' : 'cashier');

const seesPlace = (entry: ScreenEntry, place: NavPlace, audience: Audience) =>
  (place.seenBy ?? entry.seenBy).includes(audience);

/** The places of one navigation an audience gets, in their order. */
function placed<P extends NavPlace>(
  audience: Audience,
  placesOf: (entry: ScreenEntry) => readonly P[] | undefined,
): { entry: ScreenEntry; place: P }[] {
  return SCREENS.flatMap((entry) =>
    (placesOf(entry) ?? []).filter((place) => seesPlace(entry, place, audience)).map((place) => ({ entry, place })),
  ).sort((a, b) => a.place.at - b.place.at);
}

const navEntry = ({ entry, place }: { entry: ScreenEntry; place: NavPlace }): NavEntry => ({
  view: entry.view,
  label: place.label,
  icon: entry.icon,
});

/** The sidebar's main entries. */
export const sidebarEntries = (audience: Audience): NavEntry[] =>
  placed(audience, (e) => (e.sidebar && !e.sidebar.apart ? [e.sidebar] : undefined)).map(navEntry);

/** The entries set apart at the bottom of the sidebar (settings, for owners and supervisors). */
export const sidebarApartEntries = (audience: Audience): NavEntry[] =>
  placed(audience, (e) => (e.sidebar?.apart ? [e.sidebar] : undefined)).map(navEntry);

export const bottomEntries = (audience: Audience): NavEntry[] =>
  placed(audience, (e) => (e.bottomBar ? [e.bottomBar] : undefined)).map(navEntry);

export const quickMenuEntries = (audience: Audience): QuickMenuEntry[] =>
  placed(audience, (e) => e.quickMenu).map(({ entry, place }) => ({
    view: entry.view,
    label: place.label,
    ...(place.subtab !== undefined && { subtab: place.subtab }),
  }));

/** The view a user lands on after a login while `view` was shown: a cashier keeps only the till's views. */
export const viewAfterLogin = (role: string | null | undefined, view: ViewId): ViewId =>
  audienceOf(role) === 'cashier' && !screenFor(view).keptForCashier ? 'pos' : view;
