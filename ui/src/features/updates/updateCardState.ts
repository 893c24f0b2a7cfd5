import type { UpdateStatus } from '../../types/api';

export type UpdateCardState = 'idle' | 'checking' | 'up-to-date' | 'downloading' | 'failed';

/** How long "Up to date", "Downloading…" and "Check failed" stay before the button offers a check again. */
export const CARD_RESET_MS = 3000;

export const CARD_LABELS: Record<UpdateCardState, string> = {
  idle: 'Check now',
  checking: 'Checking…',
  'up-to-date': 'Up to date',
  downloading: 'Downloading…',
  failed: 'Check failed',
};

/** The toast of a press whose check could not be made (no network, no answer). */
export function checkFailedMessage(reason: string): string {
  return `Could not check for updates: ${reason}`;
}

/**
 * The card's answer to a status report, after it has cancelled its pending reset: the next state
 * and when it returns to idle, or null when the status changes nothing.
 */
export function cardAfterStatus(status: UpdateStatus): { state: UpdateCardState; resetAfterMs: number | null } | null {
  switch (status) {
    case 'up-to-date':
      return { state: 'up-to-date', resetAfterMs: CARD_RESET_MS };
    case 'available':
      return { state: 'downloading', resetAfterMs: CARD_RESET_MS };
    case 'none':
      return { state: 'idle', resetAfterMs: null };
    default:
      return null;
  }
}
