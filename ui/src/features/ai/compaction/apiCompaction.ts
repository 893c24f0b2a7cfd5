// Inside a provider turn: when the turn nears or overflows the window, its older messages give way
// to a summary (or, without one, a note that they were dropped) and the files read lately.
import type { ApiMessage, ProviderId } from '../../../types/aiConversation';
import { incrementCompactionFailures, isCompactionBreakerOpen, resetCompactionCircuitBreaker } from './breaker';
import { API_LAYER_FILE_LIMITS, pickReinjectedFiles, reinjectedFilesSection, type ReinjectedFile } from './reinjectedFiles';
import { fetchApiMessageCompactionSummary } from './summaryRequest';

export const KEEP_LAST_N_MESSAGES = 6;
const KEPT_SHARE = 0.15;
const FEWEST_MESSAGES = 8;

export const SUMMARY_HEADER_LEAD =
  'This session is being continued from a previous conversation that ran out of context. The summary below covers the earlier portion of the conversation.';
export const COMPACTED_NOTE = '[Earlier context was compacted to fit the context window. Continue from the current state.]';

export interface OverflowTurn {
  provider: ProviderId;
  apiKey: string;
  /** The breaker's key: the conversation id, or "__global__". */
  conversationKey: string;
  signal?: AbortSignal;
  onCompacted?: (summary: string, keptCount: number) => void;
}

const answeredIds = (messages: readonly ApiMessage[]) => new Set(messages.flatMap((message) => (message.role === 'tool' && message.tool_call_id ? [message.tool_call_id] : [])));

/** The newest messages to keep, without a leading tool result or a tool call whose answer is gone. */
export function keptApiMessages(messages: readonly ApiMessage[]): ApiMessage[] {
  const kept = messages.slice(-Math.max(KEEP_LAST_N_MESSAGES, Math.floor(messages.length * KEPT_SHARE)));
  while (kept.length > 0) {
    const [first] = kept;
    const answered = answeredIds(kept.slice(1));
    const orphanCalls = first.role === 'assistant' && (first.tool_calls ?? []).some((call) => !answered.has(call.id));
    if (first.role !== 'tool' && !orphanCalls) break;
    kept.shift();
  }
  return kept;
}

function filePathOf(argumentsText: string): string | null {
  try {
    const parsed = JSON.parse(argumentsText) as { file_path?: unknown };
    return typeof parsed.file_path === 'string' && parsed.file_path ? parsed.file_path : null;
  } catch {
    return null;
  }
}

/** `read_file` calls in order, each with the result that answers it before the next assistant message. */
export function readFilesOf(messages: readonly ApiMessage[]): ReinjectedFile[] {
  const reads: ReinjectedFile[] = [];
  messages.forEach((message, index) => {
    if (message.role !== 'assistant') return;
    const nextAssistant = messages.findIndex((later, at) => at > index && later.role === 'assistant');
    const answers = messages.slice(index + 1, nextAssistant < 0 ? undefined : nextAssistant);
    for (const call of message.tool_calls ?? []) {
      if (call.function.name !== 'read_file') continue;
      const path = filePathOf(call.function.arguments);
      const answer = answers.find((candidate) => candidate.role === 'tool' && candidate.tool_call_id === call.id);
      if (path && answer && typeof answer.content === 'string') reads.push({ path, content: answer.content });
    }
  });
  return reads;
}

export function compactionHeaderText(summary: string | null, files: readonly ReinjectedFile[]): string {
  const section = reinjectedFilesSection(files);
  return summary ? `${SUMMARY_HEADER_LEAD}\n\n${summary}${section}` : `${COMPACTED_NOTE}${section}`;
}

/** The turn's overflow handler: messages in, the compacted messages or null out. */
export function createContextOverflowHandler(turn: OverflowTurn): (messages: ApiMessage[]) => Promise<ApiMessage[] | null> {
  return async (messages) => {
    if (messages.length <= FEWEST_MESSAGES || isCompactionBreakerOpen(turn.conversationKey)) return null;
    const summary = await fetchApiMessageCompactionSummary(turn.provider, turn.apiKey, messages, turn.signal);
    if (summary) resetCompactionCircuitBreaker(turn.conversationKey);
    else incrementCompactionFailures(turn.conversationKey);
    const kept = keptApiMessages(messages);
    if (kept.length === 0) return null;
    const header = compactionHeaderText(summary, pickReinjectedFiles(readFilesOf(messages), API_LAYER_FILE_LIMITS));
    turn.onCompacted?.(summary ?? header, kept.length);
    return [{ role: 'user', content: header }, ...kept];
  };
}
