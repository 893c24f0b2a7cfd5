/** Fired on window when hosts, credentials or AI keys change, so that the account pushes them. */
export const ACCOUNT_DIRTY_EVENT = 'vantrel:account-dirty';

export function markAccountDirty(): void {
  try {
    window.dispatchEvent(new Event(ACCOUNT_DIRTY_EVENT));
  } catch {
    // A listener's failure must not fail the save that already happened.
  }
}
