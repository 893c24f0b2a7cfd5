import { randomId } from '../randomId';
import type { AiApi, AiKeysApi, AiRuntimeApi } from '../../types/api';
import type { RuntimeEvent } from '../../types/aiRuntime';
import { noopRemover, pageSecretsAllowed, PREVIEW_AIKEY_PREFIX, SECRETS_REFUSED } from './storage';

export function previewAiKeys(): AiKeysApi {
  return {
    get: async (provider) => {
      if (!pageSecretsAllowed()) return null;
      return window.localStorage.getItem(PREVIEW_AIKEY_PREFIX + provider);
    },
    set: async (provider, key) => {
      if (!pageSecretsAllowed()) throw SECRETS_REFUSED;
      window.localStorage.setItem(PREVIEW_AIKEY_PREFIX + provider, key);
      return true;
    },
  };
}

export function previewAi(): AiApi {
  return {
    fetchStream: async () => ({ ok: true }),
    abortStream: async () => undefined,
    onStreamChunk: noopRemover,
    fetch: async () => ({ data: {} }),
  };
}

/** A turn runtime that starts turns and never reports an event. */
export function previewAiRuntime(): AiRuntimeApi {
  const listeners = new Set<(event: RuntimeEvent) => void>();
  return {
    startTurn: async () => ({ turnId: randomId() }),
    abortTurn: async () => true,
    clearDiagnostics: async () => true,
    resolveTool: async () => true,
    syncConversationState: async () => true,
    migrateLegacyState: async () => true,
    getSnapshot: async () => ({ conversation: null, turns: [] }),
    getDiagnostics: async () => [],
    onEvent: (cb) => {
      listeners.add(cb);
      return () => {
        listeners.delete(cb);
      };
    },
  };
}
