// The page-side turn runtime behind window.api.aiRuntime: it runs provider turns and asks the
// panel for each tool result by event.
import { randomId } from '../../../lib/randomId';
import type { AiRuntimeApi, VantrelApi } from '../../../types/api';
import type { ProviderId } from '../../../types/aiConversation';
import type { RuntimeEvent, RuntimeToolResultStatus, RuntimeTurnRequest } from '../../../types/aiRuntime';
import { errorMessage } from '../providerRequest';
import { runProviderOnce, type ProviderTurnDeps } from './providerTurn';

export const TOOL_RESULT_EVENT_CHARS = 2000;
export const TURN_ABORTED_TEXT = 'Turn aborted.';
export const noKeyText = (provider: string) => `No API key configured for ${provider}.`;

type EventListener = (event: RuntimeEvent) => void;
type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;
type EventBody = DistributiveOmit<RuntimeEvent, 'turnId' | 'conversationId'>;

interface PendingCall {
  resolve(output: string): void;
  reject(error: Error): void;
}

interface RunningTurn {
  controller: AbortController;
  request: RuntimeTurnRequest;
}

export type RuntimeDeps = Partial<ProviderTurnDeps> & { newId?: () => string };

export function toolResultStatus(output: string): RuntimeToolResultStatus {
  if (output.startsWith('Error:')) return 'error';
  return output.startsWith('User cancelled') ? 'cancelled' : 'resolved';
}

function abortError(): Error {
  const error = new Error(TURN_ABORTED_TEXT);
  error.name = 'AbortError';
  return error;
}

export function createAiRuntime(api: Pick<VantrelApi, 'aiKeys' | 'ai'>, deps: RuntimeDeps = {}): AiRuntimeApi {
  const listeners: EventListener[] = [];
  const turns = new Map<string, RunningTurn>();
  const pending = new Map<string, PendingCall>();
  const newId = deps.newId ?? randomId;
  const apiBase =
    deps.apiBase ??
    (async (provider: ProviderId) => {
      const base = (await api.ai.providerConfig()).apiBases[provider];
      if (!base) throw new Error(`No API base for ${provider}.`);
      return base;
    });

  const emit = (turnId: string, request: RuntimeTurnRequest, body: EventBody) => {
    const event = { ...body, turnId, ...(request.conversationId ? { conversationId: request.conversationId } : {}) } as RuntimeEvent;
    for (const listener of [...listeners]) {
      try {
        listener(event);
      } catch {
        // One listener's failure is no other listener's business.
      }
    }
  };

  const dropPending = (turnId: string, error?: Error) => {
    for (const [key, call] of pending) {
      if (!key.startsWith(`${turnId}:`)) continue;
      pending.delete(key);
      if (error) call.reject(error);
    }
  };

  async function readKey(provider: ProviderId): Promise<string | null> {
    try {
      return await api.aiKeys.get(provider);
    } catch {
      return null;
    }
  }

  async function runTurn(turnId: string, turn: RunningTurn): Promise<void> {
    const { request, controller } = turn;
    const say = (body: EventBody) => emit(turnId, request, body);
    try {
      const apiKey = await readKey(request.provider);
      if (!apiKey) {
        say({ type: 'turn_error', error: noKeyText(request.provider) });
        return;
      }
      say({ type: 'status', status: 'running', detail: `${request.provider}/${request.modelId}` });
      const outcome = await runProviderOnce(
        {
          chatMode: request.chatMode,
          activeProvider: request.provider,
          providerModelId: request.modelId,
          apiKey,
          buildMsgs: request.messages,
          system: request.system,
          iterCap: request.iterCap,
          agentSessionId: request.agentSessionId,
          askFileSessionId: request.askFileSessionId,
          askRunCommandAvailable: request.askRunCommandAvailable,
          conversationId: request.conversationId,
          abortSignal: controller.signal,
          appendAssistantChunk: (chunk) => say({ type: 'assistant_chunk', chunk }),
          onRateLimit: () => say({ type: 'status', status: 'running', detail: 'rate_limit' }),
          onCompacted: (summary, keptCount) => say({ type: 'compaction', summary, keptCount }),
          runTool: async (name, input, meta) => {
            const toolCallId = meta?.toolCallId || newId();
            say({ type: 'status', status: 'awaiting_tool', detail: name });
            const output = await new Promise<string>((resolve, reject) => {
              pending.set(`${turnId}:${toolCallId}`, { resolve, reject });
              say({ type: 'tool_call', toolCall: { turnId, toolCallId, name, input } });
            });
            say({ type: 'tool_result', toolCallId, toolName: name, status: toolResultStatus(output), output: output.slice(0, TOOL_RESULT_EVENT_CHARS) });
            return output;
          },
        },
        { ...deps, apiBase },
      );
      if (controller.signal.aborted) return;
      say({
        type: 'turn_complete',
        result: {
          turnId,
          ...(request.conversationId !== undefined ? { conversationId: request.conversationId } : {}),
          provider: request.provider,
          modelId: request.modelId,
          text: outcome.text,
          appendedMessages: outcome.appendedMessages,
          iterationsUsed: outcome.iterationsUsed,
          stopReason: outcome.stopReason,
          hadToolCalls: outcome.hadToolCalls,
        },
      });
    } catch (error) {
      if (!controller.signal.aborted) say({ type: 'turn_error', error: errorMessage(error) || 'Unknown runtime error.' });
    } finally {
      dropPending(turnId);
      if (turns.get(turnId) === turn) turns.delete(turnId);
    }
  }

  return {
    async startTurn(request) {
      const turnId = newId();
      const turn: RunningTurn = { controller: new AbortController(), request };
      turns.set(turnId, turn);
      emit(turnId, request, { type: 'status', status: 'starting', detail: 'renderer_runtime' });
      void runTurn(turnId, turn);
      return { turnId };
    },
    async abortTurn(turnId) {
      const turn = turns.get(turnId);
      if (!turn) return false;
      turns.delete(turnId);
      turn.controller.abort(abortError());
      dropPending(turnId, abortError());
      emit(turnId, turn.request, { type: 'status', status: 'aborted' });
      return true;
    },
    async resolveTool({ turnId, toolCallId, output }) {
      const key = `${turnId}:${toolCallId}`;
      const call = pending.get(key);
      if (!call) return false;
      pending.delete(key);
      call.resolve(output);
      return true;
    },
    onEvent(listener) {
      listeners.push(listener);
      return () => {
        const index = listeners.indexOf(listener);
        if (index >= 0) listeners.splice(index, 1);
      };
    },
    async getSnapshot() {
      return { conversation: null, turns: [] };
    },
    async getDiagnostics() {
      return [];
    },
    async clearDiagnostics() {
      return true;
    },
    async syncConversationState() {
      return true;
    },
    async migrateLegacyState() {
      return true;
    },
  };
}

/** Installs the runtime into the bridge, after every native group. */
export function installAiRuntime(api: VantrelApi): void {
  api.aiRuntime = createAiRuntime(api);
}
