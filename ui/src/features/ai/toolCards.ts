// The tool card a host tool leaves in the conversation.
import type { FileDiffPreview, ToolDisplayMsg } from '../../types/aiConversation';
import { trimToolOutput } from './conversation';

/** The call as the model made it, for its card. */
export interface CardCall {
  toolCallId?: string;
  toolName?: string;
  toolInput?: Record<string, unknown>;
}

export interface CardExtras {
  fileDiff?: FileDiffPreview;
  undoSnapshot?: ToolDisplayMsg['undoSnapshot'];
}

export function toolCard(sessionId: string, call: CardCall, command: string, output: string, status: ToolDisplayMsg['status'], extras: CardExtras = {}): ToolDisplayMsg {
  return {
    kind: 'tool',
    command,
    output: trimToolOutput(output),
    status,
    sessionId,
    ...(call.toolCallId ? { toolCallId: call.toolCallId } : {}),
    ...(call.toolName ? { toolName: call.toolName } : {}),
    ...(call.toolInput ? { toolInput: call.toolInput } : {}),
    ...extras,
  };
}
