// A path typed into a pane's field and not submitted outlives the pane's panel: a reconnect
// takes the panel down and starts a new one, which shows the typed path again.
const drafts = new Map<string, string>();

/** Keeps the pane's unsubmitted path, or forgets the one kept when there is none. */
export function keepPathDraft(paneId: string, draft: string | null): void {
  if (draft === null) drafts.delete(paneId);
  else drafts.set(paneId, draft);
}

/** The pane's kept path, once. */
export function takePathDraft(paneId: string): string | null {
  const draft = drafts.get(paneId) ?? null;
  drafts.delete(paneId);
  return draft;
}
