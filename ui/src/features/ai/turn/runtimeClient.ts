// The panel's side of a runtime turn: start it, stream its text, run the tools it asks for with
// the panel's runner and answer them, until the turn completes, fails or is stopped.
import type { AiRuntimeApi } from '../../../types/api';
import type { ToolRunner } from '../../../types/aiConversation';
import type { RuntimeEvent, RuntimeTurnRequest, RuntimeTurnResult } from '../../../types/aiRuntime';
import { readStoredTasks } from '../tasks';
import { readAgentRuntimeEvents } from '../diagnostics';
import { errorMessage } from '../providerRequest';

export interface RuntimeTurnOptions {
  request: RuntimeTurnRequest;
  runTool: ToolRunner;
  appendAssistantChunk: (chunk: string) => void;
  abortSignal?: AbortSignal;
  onStatus?: (detail: string | undefined) => void;
  onCompacted?: (summary: string, keptCount: number) => void;
  /** The runtime; window.api.aiRuntime unless given. */
  runtime?: AiRuntimeApi;
}

const abortError = () => new DOMException('The operation was aborted.', 'AbortError');

export function runRuntimeTurn(options: RuntimeTurnOptions): Promise<RuntimeTurnResult> {
  const runtime = options.runtime ?? window.api?.aiRuntime;
  if (!runtime) return Promise.reject(new Error('Assistant runtime unavailable'));
  return new Promise<RuntimeTurnResult>((resolve, reject) => {
    let turnId: string | null = null;
    let settled = false;
    // Events that come before startTurn has answered with the id wait here.
    const early: RuntimeEvent[] = [];

    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      unsubscribe();
      options.abortSignal?.removeEventListener('abort', onAbort);
      outcome();
    };

    const runTool = async (toolCallId: string, name: string, input: Record<string, unknown>) => {
      let output: string;
      try {
        output = await options.runTool(name, input, { toolCallId });
      } catch (error) {
        output = `Error: ${errorMessage(error)}`;
      }
      if (!settled && turnId) await runtime.resolveTool({ turnId, toolCallId, output });
    };

    const handle = (event: RuntimeEvent) => {
      switch (event.type) {
        case 'assistant_chunk':
          options.appendAssistantChunk(event.chunk);
          break;
        case 'status':
          options.onStatus?.(event.detail);
          if (event.status === 'aborted') finish(() => reject(abortError()));
          break;
        case 'tool_call':
          void runTool(event.toolCall.toolCallId, event.toolCall.name, event.toolCall.input);
          break;
        case 'compaction':
          options.onCompacted?.(event.summary, event.keptCount);
          break;
        case 'turn_complete':
          finish(() => resolve(event.result));
          break;
        case 'turn_error':
          finish(() => reject(new Error(event.error)));
          break;
        default:
          break;
      }
    };

    const unsubscribe = runtime.onEvent((event) => {
      if (settled) return;
      if (turnId === null) early.push(event);
      else if (event.turnId === turnId) handle(event);
    });

    function onAbort() {
      if (turnId) void runtime!.abortTurn(turnId);
      options.onStatus?.(undefined);
      finish(() => reject(abortError()));
    }
    if (options.abortSignal?.aborted) {
      finish(() => reject(abortError()));
      return;
    }
    options.abortSignal?.addEventListener('abort', onAbort, { once: true });

    runtime.startTurn(options.request).then(
      (started) => {
        turnId = started.turnId;
        if (settled) {
          void runtime.abortTurn(started.turnId);
          return;
        }
        for (const event of early.splice(0)) if (event.turnId === turnId && !settled) handle(event);
      },
      (error: unknown) => finish(() => reject(error)),
    );
  });
}

/** Hands the conversation's tasks and diagnostics to the runtime after a send; failures are ignored. */
export async function syncRuntimeState(conversationId: string | null | undefined, runtime = window.api?.aiRuntime): Promise<void> {
  if (!conversationId || !runtime) return;
  try {
    await runtime.syncConversationState({
      conversationId,
      plan: null,
      tasks: readStoredTasks(conversationId),
      diagnostics: readAgentRuntimeEvents().filter((event) => event.conversationId === conversationId),
    });
  } catch {
    // The runtime keeps nothing that the local stores do not.
  }
}
