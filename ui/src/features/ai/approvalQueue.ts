import { randomId } from '../../lib/randomId';
import type { FileDiffPreview } from '../../types/aiConversation';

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
const waiting = new Map<string, (approved: boolean) => void>();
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

export interface ConfirmationRequest {
  command: string;
  sessionId: string;
  hostLabel: string;
  fileDiff?: FileDiffPreview;
  warning?: string;
  needsRoot?: boolean;
}

/** Queues a card and resolves with the user's answer. */
export function askCommandConfirmation(request: ConfirmationRequest): Promise<boolean> {
  const id = randomId();
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    publish([...pending, { id, ...request }]);
  });
}

export function resolveCommandConfirmation(id: string, approved: boolean): void {
  const resume = waiting.get(id);
  waiting.delete(id);
  publish(pending.filter((entry) => entry.id !== id));
  resume?.(approved);
}

/** The user stopped the turn: every waiting tool resumes with a refusal. */
export function refuseAllPendingCommands(): void {
  for (const { id } of pending) resolveCommandConfirmation(id, false);
}
