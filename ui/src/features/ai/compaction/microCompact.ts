// Inside a turn, the content of old tool results is cleared; the newest stay whole.
import type { ApiMessage } from '../../../types/aiConversation';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { CLEARED_TOOL_RESULT } from './summaryRequest';

export const MICRO_COMPACT_KEEP_RECENT = 8;
/** Tools whose results carry the user's answers and the agent's own notes: never cleared. */
export const NON_COMPACTABLE_TOOLS: ReadonlySet<string> = new Set(['think', 'ask_question', 'remember_session_note', 'spawn_agent']);

export function microcompactApiMessages(messages: readonly ApiMessage[]): ApiMessage[] {
  const toolNames = new Map<string, string>();
  for (const message of messages) for (const call of message.tool_calls ?? []) toolNames.set(call.id, call.function.name);
  const toolIndexes = messages.flatMap((message, index) => (message.role === 'tool' ? [index] : []));
  const older = new Set(toolIndexes.slice(0, Math.max(0, toolIndexes.length - MICRO_COMPACT_KEEP_RECENT)));
  let cleared = 0;
  const result = messages.map((message, index) => {
    if (!older.has(index) || message.content === CLEARED_TOOL_RESULT) return message;
    if (NON_COMPACTABLE_TOOLS.has(toolNames.get(message.tool_call_id ?? '') ?? '')) return message;
    cleared++;
    return { ...message, content: CLEARED_TOOL_RESULT };
  });
  if (cleared > 0) appendAgentRuntimeEvent({ type: 'compaction', action: 'skipped', detail: `micro-compact cleared ${cleared} tool result(s)` });
  return result;
}
