import { randomId } from '../../lib/randomId';
import type { AssistantDisplayMsg, CompactionDisplayMsg, DisplayMsg, ToolDisplayMsg, UserDisplayMsg } from '../../types/aiConversation';

export const MAX_CONTEXT_TOKENS = 80000;
export const MAX_TOOL_OUTPUT_CHARS = 50000;
export const MAX_DISPLAY_MESSAGES = 300;
export const CONTEXT_PRUNE_NOTE = 'Note: earlier conversation history omitted to fit context window.';
const TITLE_LENGTH = 42;
const TRIM_KEPT = 25000;

/** The newest 300 entries: what the list shows and the conversation keeps. */
export const newestDisplayMsgs = (messages: DisplayMsg[]) => messages.slice(-MAX_DISPLAY_MESSAGES);

function lastAssistantIndex(messages: DisplayMsg[]): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].kind === 'assistant') return i;
  return -1;
}

/** Appends the entry (with a new id when it has none), keeping the newest 300. */
export function appendDisplayMsg(messages: DisplayMsg[], message: DisplayMsg): DisplayMsg[] {
  return newestDisplayMsgs([...messages, message.id ? message : { ...message, id: randomId() }]);
}

/**
 * Puts the card right after the last assistant entry, followed by a new empty assistant entry
 * that the next streamed text goes to; entries behind that assistant entry are not kept.
 */
export function appendToolMsgAfterLastAssistant(messages: DisplayMsg[], card: ToolDisplayMsg): DisplayMsg[] {
  const index = lastAssistantIndex(messages);
  const kept = index < 0 ? messages : messages.slice(0, index + 1);
  const next: AssistantDisplayMsg = { id: randomId(), kind: 'assistant', content: '' };
  return newestDisplayMsgs([...kept, card.id ? card : { ...card, id: randomId() }, next]);
}

export function updateLastAssistant(messages: DisplayMsg[], update: (content: string) => string): DisplayMsg[] {
  const index = lastAssistantIndex(messages);
  if (index < 0) return appendDisplayMsg(messages, { kind: 'assistant', content: update('') });
  const target = messages[index] as AssistantDisplayMsg;
  return messages.map((message, i) => (i === index ? { ...target, content: update(target.content) } : message));
}

export function setAssistantToolBatchSummary(messages: DisplayMsg[], id: string, summary: string): DisplayMsg[] {
  return messages.map((message) => (message.kind === 'assistant' && message.id === id ? { ...message, toolBatchSummary: summary } : message));
}

/** The text a user entry sends: its context blocks and its typed text, the non-empty ones. */
export function userMessageApiText(message: UserDisplayMsg): string {
  return [message.injectedContext?.trim() ?? '', message.content.trim()].filter((part) => part !== '').join('\n\n');
}

export function compactionApiText(message: CompactionDisplayMsg): string {
  return `[CONVERSATION SUMMARY — ${message.omittedCount} earlier messages condensed]\n${message.summary}`;
}

export function conversationTitleFor(messages: DisplayMsg[]): string {
  const first = messages.find((message): message is UserDisplayMsg => message.kind === 'user');
  const title = first?.content.trim() || first?.contextLabels?.[0] || 'New chat';
  return title.length > TITLE_LENGTH ? `${title.slice(0, TITLE_LENGTH).trimEnd()}…` : title;
}

/** Keeps an output of up to 50000 characters; a longer one keeps its two ends around a marker. */
export function trimToolOutput(output: string): string {
  if (output.length <= MAX_TOOL_OUTPUT_CHARS) return output;
  const cut = output.slice(TRIM_KEPT, output.length - TRIM_KEPT);
  const lines = cut.split('\n').length;
  return `${output.slice(0, TRIM_KEPT)}\n\n... [${lines} lines / ${output.length - MAX_TOOL_OUTPUT_CHARS} chars truncated] ...\n\n${output.slice(-TRIM_KEPT)}`;
}
