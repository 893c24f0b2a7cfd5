import type { AgentPermissionMode } from '../types/aiRuntime';

/** Local only: a permission mode pulled from another device that waits for this user's yes. */
export const PULLED_PERMISSION_MODE_KEY = 'vantrel.account.pulledPermissionMode';

/** Fired on window when the held mode is noted or cleared in this page. */
export const PULLED_PERMISSION_MODE_EVENT = 'vantrel:pulled-permission-mode';

const MODES: readonly AgentPermissionMode[] = ['default', 'accept_edits', 'bypass_permissions'];

const isMode = (value: string | null): value is AgentPermissionMode => value !== null && (MODES as readonly string[]).includes(value);

function announce(events: EventTarget): void {
  try {
    events.dispatchEvent(new Event(PULLED_PERMISSION_MODE_EVENT));
  } catch {
    // The storage change already happened; a listener's failure must not undo it.
  }
}

/** The held mode; text that is no known mode counts as none. */
export function readPulledPermissionMode(storage: Storage = localStorage): AgentPermissionMode | null {
  try {
    const value = storage.getItem(PULLED_PERMISSION_MODE_KEY);
    return isMode(value) ? value : null;
  } catch {
    return null;
  }
}

export function notePulledPermissionMode(mode: AgentPermissionMode, storage: Storage = localStorage, events: EventTarget = window): void {
  try {
    storage.setItem(PULLED_PERMISSION_MODE_KEY, mode);
  } catch {
    // Without the note the held mode is simply not offered.
    return;
  }
  announce(events);
}

export function clearPulledPermissionMode(storage: Storage = localStorage, events: EventTarget = window): void {
  try {
    storage.removeItem(PULLED_PERMISSION_MODE_KEY);
  } catch {
    // Left in place, the question is asked again next time.
  }
  announce(events);
}
