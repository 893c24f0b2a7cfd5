import type {
  ApiContentPart,
  ApiMessage,
  AssistantDisplayMsg,
  AssistantToolCallBlock,
  DisplayMsg,
  ToolCardStatus,
  ToolDisplayMsg,
  UserDisplayMsg,
} from '../../types/aiConversation';
import { compactionApiText, userMessageApiText } from './conversation';

export const MISSING_TOOL_RESULT = '[Tool result missing — conversation interrupted]';

/** Tools whose calls and cards the conversation never shows. */
export const SILENT_TOOLS: ReadonlySet<string> = new Set(['update_todo', 'remember_session_note', 'think', 'TodoWrite']);

function userContent(text: string, message: UserDisplayMsg): ApiMessage['content'] {
  if (!message.attachments?.length) return text;
  const images: ApiContentPart[] = message.attachments.map((image) => ({ type: 'image_url', image_url: { url: image.dataUrl } }));
  return text === '' ? images : [...images, { type: 'text', text }];
}

/** The conversation as chat-completions messages; every tool call is answered. */
export function buildOpenAICompatMessages(messages: DisplayMsg[]): ApiMessage[] {
  const out: ApiMessage[] = [];
  for (let i = 0; i < messages.length; i++) {
    const message = messages[i];
    if (message.kind === 'user') {
      out.push({ role: 'user', content: userContent(userMessageApiText(message), message) });
    } else if (message.kind === 'compaction') {
      const summary = compactionApiText(message);
      const next = messages[i + 1];
      if (next?.kind !== 'user') {
        out.push({ role: 'user', content: summary });
        continue;
      }
      i++;
      const typed = userMessageApiText(next);
      const text = typed === '' ? summary : `${summary}\n\n${typed}`;
      const images: ApiContentPart[] = (next.attachments ?? []).map((image) => ({ type: 'image_url', image_url: { url: image.dataUrl } }));
      out.push({ role: 'user', content: images.length ? [{ type: 'text', text }, ...images] : text });
    } else if (message.kind === 'assistant' && message.toolCalls?.length) {
      out.push({
        role: 'assistant',
        content: message.content || null,
        tool_calls: message.toolCalls.map((call) => ({ id: call.id, type: 'function', function: { name: call.name, arguments: JSON.stringify(call.input) } })),
      });
      const answered = new Set<string>();
      while (messages[i + 1]?.kind === 'tool') {
        const card = messages[++i] as ToolDisplayMsg;
        answered.add(card.toolCallId ?? '');
        out.push({ role: 'tool', tool_call_id: card.toolCallId ?? '', content: card.output });
      }
      for (const call of message.toolCalls) {
        if (!answered.has(call.id)) out.push({ role: 'tool', tool_call_id: call.id, content: MISSING_TOOL_RESULT });
      }
    } else if (message.kind === 'assistant') {
      out.push({ role: 'assistant', content: message.content });
    }
  }
  return out;
}

function parsedInput(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function inferredStatus(output: string): ToolCardStatus {
  if (output.startsWith('Error:') || output.startsWith('Write verification failed')) return 'error';
  if (output === 'User cancelled the operation.' || output.startsWith('User denied')) return 'cancelled';
  return 'approved';
}

export interface ToolDisplayRules {
  /** The card's display text for a call of the tool. */
  describeCall: (name: string, input: Record<string, unknown>) => string;
  isSilent?: (name: string) => boolean;
}

/** The messages a turn appended, as conversation entries: silent tools hidden, cards linked to their calls. */
export function appendedApiMessagesToDisplayMessages(messages: ApiMessage[], rules: ToolDisplayRules): DisplayMsg[] {
  const isSilent = rules.isSilent ?? ((name: string) => SILENT_TOOLS.has(name));
  const silentCalls = new Set<string>();
  const out: DisplayMsg[] = [];
  for (const message of messages) {
    if (message.role === 'assistant') {
      const calls: AssistantToolCallBlock[] = (message.tool_calls ?? []).map((call) => ({ id: call.id, name: call.function.name, input: parsedInput(call.function.arguments) }));
      const shown = calls.filter((call) => {
        if (!isSilent(call.name)) return true;
        silentCalls.add(call.id);
        return false;
      });
      const entry: AssistantDisplayMsg = { kind: 'assistant', content: typeof message.content === 'string' ? message.content : '' };
      if (shown.length) entry.toolCalls = shown;
      out.push(entry);
    } else if (message.role === 'tool') {
      const callId = message.tool_call_id ?? '';
      if (silentCalls.has(callId)) continue;
      const output = typeof message.content === 'string' ? message.content : '';
      const card: ToolDisplayMsg = { kind: 'tool', command: '', output, toolCallId: callId, status: inferredStatus(output) };
      for (let i = out.length - 1; i >= 0; i--) {
        const owner = out[i];
        const call = owner.kind === 'assistant' ? owner.toolCalls?.find((c) => c.id === callId) : undefined;
        if (!call) continue;
        card.toolName = call.name;
        card.toolInput = call.input;
        card.command = rules.describeCall(call.name, call.input);
        break;
      }
      out.push(card);
    }
  }
  return out;
}
