import { randomId } from '../../lib/randomId';
import type { FileDiffPreview, ToolCallControl } from '../../types/aiConversation';
import { waitForUser } from './turn/toolCallControl';

/** A command waiting for the user's Run or Cancel. */
export interface PendingCommand {
  id: string;
  command: string;
  sessionId: string;
  hostLabel: string;
  fileDiff?: FileDiffPreview;
  warning?: string;
  /** The command failed for lack of rights and would run again as root: no automatic approval covers it. */
  needsRoot?: boolean;
}

type Listener = (pending: readonly PendingCommand[]) => void;

let pending: readonly PendingCommand[] = [];
const waiting = new Map<string, (approved: boolean) => boolean>();
const listeners = new Set<Listener>();

function publish(next: readonly PendingCommand[]) {
  pending = next;
  for (const listener of listeners) listener(pending);
}

export const pendingCommands = (): readonly PendingCommand[] => pending;

export function subscribePendingCommands(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export type ConfirmationRequest = Omit<PendingCommand, 'id'>;

/**
 * Queues a card and resolves with the user's answer; the call's tool clock stops meanwhile, and the
 * turn's stop or the call's own end removes the card as refused.
 */
export function askCommandConfirmation(request: ConfirmationRequest, control?: ToolCallControl, signal?: AbortSignal): Promise<boolean> {
  const id = randomId();
  return waitForUser<boolean>(control, {
    show(settle) {
      waiting.set(id, settle);
      publish([...pending, { id, ...request }]);
      return () => {
        waiting.delete(id);
        publish(pending.filter((entry) => entry.id !== id));
      };
    },
    refuse: () => false,
    ...(signal ? { signal } : {}),
  });
}

/** The user's Run or Cancel on a card; a card already gone answers nothing. */
export function resolveCommandConfirmation(id: string, approved: boolean): void {
  waiting.get(id)?.(approved);
}

/** The user stopped the turn: every waiting tool resumes with a refusal. */
export function refuseAllPendingCommands(): void {
  for (const { id } of pending) resolveCommandConfirmation(id, false);
}
