import type { KeyboardEvent } from 'react';

/** Tells the window's root about a choice on the home screen. */
export const homeEvent = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** Enter and Space act as a click on the element. */
export const onActivate = (act: () => void) => (event: KeyboardEvent) => {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  event.preventDefault();
  act();
};

/** Where a card's menu is open, and for which card. */
export type MenuAt = { x: number; y: number; id: string } | null;
