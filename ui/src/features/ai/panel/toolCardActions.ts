// What a tool card offers besides its text: the undo of a write, and opening the written file.
import type { PaneRuntime } from '../../../model/paneRecords';
import type { DisplayMsg, ToolDisplayMsg } from '../../../types/aiConversation';

/**
 * An approved write of a file that existed before, on a known session, not yet undone; the card's
 * id carries the mark. Not while a turn runs: the turn's end puts back the list it started from,
 * and the undo's own card would be lost.
 */
export function undoOffered(card: ToolDisplayMsg, turnRunning: boolean): boolean {
  const previous = card.undoSnapshot?.content;
  return card.status === 'approved' && previous !== undefined && previous !== null && Boolean(card.sessionId) && Boolean(card.id) && !card.undone && !turnRunning;
}

export const undoDisplayText = (path: string) => `undo write_file ${path}`;

/** The host of the pane that holds the session, or null when none does. */
export function sessionHostId(panes: Readonly<Record<string, PaneRuntime>>, sessionId: string | null | undefined): string | null {
  if (!sessionId) return null;
  return Object.values(panes).find((pane) => pane.sessionId === sessionId && pane.hostId)?.hostId ?? null;
}

export interface CardFileTarget {
  hostId: string;
  editorPath: string;
}

/** Where a click on the card's diff opens the file: on its session's host, unless it was deleted. */
export function diffOpenTarget(card: ToolDisplayMsg, hostId: string | null): CardFileTarget | null {
  if (!card.fileDiff || card.fileDiff.mode === 'deleted' || !hostId) return null;
  return { hostId, editorPath: card.fileDiff.path };
}

export function markCardUndone(messages: DisplayMsg[], cardId: string): DisplayMsg[] {
  return messages.map((message) => (message.kind === 'tool' && message.id === cardId ? { ...message, undone: true } : message));
}
