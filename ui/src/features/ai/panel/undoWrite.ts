// The undo of a tool card: the snapshot goes back through the write executor, with its card,
// checks and verification, as any write does.
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import { executeWriteTool } from '../files/writeFileTool';
import { sessionLabelById } from '../toolTargets';
import { paneView } from './panelContext';
import { undoDisplayText } from './toolCardActions';

export interface UndoDeps {
  addCard: (card: ToolDisplayMsg) => void;
  signal?: AbortSignal;
}

/** Writes the card's snapshot back; true when the write went through, its own card approved. */
export async function undoWrite(card: ToolDisplayMsg, deps: UndoDeps): Promise<boolean> {
  const snapshot = card.undoSnapshot;
  if (!snapshot || snapshot.content === null || !card.sessionId) return false;
  const sessionId = card.sessionId;
  let written = false;
  const addCard = (shown: ToolDisplayMsg) => {
    written = shown.status === 'approved';
    deps.addCard(shown);
  };
  await executeWriteTool(
    { session: { sessionId, hostLabel: sessionLabelById(paneView(), sessionId) }, addCard, ...(deps.signal ? { signal: deps.signal } : {}) },
    { path: snapshot.path, content: snapshot.content, display: undoDisplayText(snapshot.path) },
  );
  return written;
}
