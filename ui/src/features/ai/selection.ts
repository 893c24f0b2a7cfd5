import type { ChatMode, ProviderId } from '../../types/aiConversation';
import { isProviderId } from './providers';

export const AI_SELECTION_KEY = 'vantrel.aiSelection';
export const AI_CHAT_MODE_KEY = 'vantrel.aiChatMode';
export const AI_ACTIVE_CONVERSATION_KEY = 'vantrel.aiHistory.active';

export interface AISelection {
  provider: ProviderId;
  modelId: string;
}

export function readStoredAISelection(storage: Storage = localStorage): AISelection | null {
  try {
    const stored = JSON.parse(storage.getItem(AI_SELECTION_KEY) ?? 'null') as Partial<AISelection> | null;
    if (stored && isProviderId(stored.provider) && typeof stored.modelId === 'string') return { provider: stored.provider, modelId: stored.modelId };
  } catch {
    // Unreadable: no selection.
  }
  return null;
}

/** The stored chat mode; anything else, an older "plan" included, reads as "ask". */
export function readStoredChatMode(storage: Storage = localStorage): ChatMode {
  try {
    const mode = storage.getItem(AI_CHAT_MODE_KEY);
    if (mode === 'chat' || mode === 'ask' || mode === 'agent') return mode;
  } catch {
    // Storage refused: the default.
  }
  return 'ask';
}

export function readActiveConversationId(storage: Storage = localStorage): string | null {
  try {
    return storage.getItem(AI_ACTIVE_CONVERSATION_KEY);
  } catch {
    return null;
  }
}

/** Null forgets the open conversation. */
export function writeActiveConversationId(id: string | null, storage: Storage = localStorage): void {
  try {
    if (id === null) storage.removeItem(AI_ACTIVE_CONVERSATION_KEY);
    else storage.setItem(AI_ACTIVE_CONVERSATION_KEY, id);
  } catch {
    // A failed write only forgets which conversation was open.
  }
}
