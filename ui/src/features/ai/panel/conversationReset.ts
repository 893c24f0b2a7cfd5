// What a conversation leaves in the page's module state (reads, denials, tasks, breakers): none of
// it may carry into the conversation that takes the panel next.
import { resetCompactionCircuitBreakers } from '../compaction/breaker';
import { clearRemoteReadState } from '../files/readState';
import { clearDeniedPermissions } from '../permissionEngine';
import { clearStoredTasks } from '../tasks';
import { resetToolCircuitBreakers } from '../turn/toolPipeline';

function forgetTasksAndDenials(conversationId: string | null): void {
  if (conversationId) clearStoredTasks(conversationId);
  clearDeniedPermissions(conversationId ?? undefined);
}

/** A new chat replaces `previousId` (null: an unsaved chat). */
export function leaveForNewConversation(previousId: string | null): void {
  clearRemoteReadState();
  forgetTasksAndDenials(previousId);
  resetCompactionCircuitBreakers(previousId ?? undefined);
  resetToolCircuitBreakers();
}

/** A stored conversation opens: the agent must read its files again before writing them. */
export function enterConversation(id: string): void {
  clearRemoteReadState();
  resetCompactionCircuitBreakers(id);
  resetToolCircuitBreakers();
}

/** A conversation is deleted; the caller then shows another when it was the active one. */
export function forgetDeletedConversation(id: string): void {
  forgetTasksAndDenials(id);
}
