// One provider turn of a request, as the send and its follow-up turns both run it: the history
// pruned to its budget, the system text rebuilt, the reply streamed, the result as entries.
import type { AssistantDisplayMsg, CompactionDisplayMsg, DisplayMsg, ToolDisplayMsg, ToolRunner } from '../../../types/aiConversation';
import type { AiRuntimeApi } from '../../../types/api';
import type { RuntimeTurnRequest, RuntimeTurnResult } from '../../../types/aiRuntime';
import { appendedApiMessagesToDisplayMessages } from '../apiMessages';
import { pruneConversationMessages } from '../contextBudget';
import { CONTEXT_PRUNE_NOTE, newestDisplayMsgs } from '../conversation';
import { randomId } from '../../../lib/randomId';
import { displayCommandForClaudeTool } from '../tools/vantrelCompat';
import { runRuntimeTurn } from '../turn/runtimeClient';

export type TurnRequestBase = Omit<RuntimeTurnRequest, 'messages' | 'system' | 'iterCap'>;

export interface TurnStepDeps {
  request: TurnRequestBase;
  runTool: ToolRunner;
  appendAssistantChunk: (chunk: string) => void;
  abortSignal: AbortSignal;
  onStatus?: (detail: string | undefined) => void;
  /** The system text of the turn; the prune note leads it when history was left out. */
  systemPrompt: (baseSystemNote: string | null) => string | null;
  /** Shows and stores the list once a compaction entry joined it. */
  onCompactedList: (list: DisplayMsg[]) => void;
  runtime?: AiRuntimeApi;
}

export interface TurnOutcome {
  result: RuntimeTurnResult;
  /** The entries sent (with any compaction entry), then the turn's own. */
  list: DisplayMsg[];
  /** The turn's own entries. */
  entries: DisplayMsg[];
}

const EMPTY_STREAMING: AssistantDisplayMsg = { kind: 'assistant', content: '' };

/** The turn's messages as entries, each with an id so that a later label can find its reply. */
export const turnDisplayMessages = (result: RuntimeTurnResult): DisplayMsg[] =>
  appendedApiMessagesToDisplayMessages(result.appendedMessages, { describeCall: displayCommandForClaudeTool }).map((entry) => ({ ...entry, id: randomId() }));

const isRich = (card: ToolDisplayMsg) => Boolean(card.fileDiff || card.undoSnapshot || card.sessionId);

/** The list with each plain card replaced by the richer card the tool runner already showed for its call. */
export function mergeRichCards(list: readonly DisplayMsg[], shown: readonly DisplayMsg[]): DisplayMsg[] {
  const rich = new Map<string, ToolDisplayMsg>();
  for (const entry of shown) if (entry.kind === 'tool' && entry.toolCallId && isRich(entry)) rich.set(entry.toolCallId, entry);
  return list.map((entry) => (entry.kind === 'tool' && entry.toolCallId ? (rich.get(entry.toolCallId) ?? entry) : entry));
}

const isEmptyAssistant = (entry: DisplayMsg | undefined) => entry?.kind === 'assistant' && entry.content === '' && !entry.toolCalls?.length;

export function dropTrailingEmptyAssistant(list: DisplayMsg[]): DisplayMsg[] {
  return isEmptyAssistant(list.at(-1)) ? list.slice(0, -1) : list;
}

/** Runs one turn on the list (which holds no streaming entry) with the iteration cap. */
export async function runTurnStep(deps: TurnStepDeps, list: DisplayMsg[], iterCap: number, followUp = ''): Promise<TurnOutcome> {
  const { messages, pruned } = pruneConversationMessages([...list, EMPTY_STREAMING]);
  const prompt = deps.systemPrompt(pruned ? CONTEXT_PRUNE_NOTE : null) ?? '';
  const system = followUp ? (prompt ? `${prompt}${followUp}` : followUp.trim()) : prompt || null;
  let sent = list;
  const result = await runRuntimeTurn({
    request: { ...deps.request, messages: messages.slice(0, -1), system, iterCap },
    runTool: deps.runTool,
    appendAssistantChunk: deps.appendAssistantChunk,
    abortSignal: deps.abortSignal,
    ...(deps.onStatus ? { onStatus: deps.onStatus } : {}),
    onCompacted: (summary, keptCount) => {
      const entry: CompactionDisplayMsg = { id: randomId(), kind: 'compaction', summary, omittedCount: Math.max(0, sent.length - keptCount) };
      sent = [...sent, entry];
      deps.onCompactedList(sent);
    },
    ...(deps.runtime ? { runtime: deps.runtime } : {}),
  });
  const entries = turnDisplayMessages(result);
  return { result, list: newestDisplayMsgs([...sent, ...entries]), entries };
}
