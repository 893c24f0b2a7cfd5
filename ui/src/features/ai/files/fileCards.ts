// What every file executor is handed, and the tool card it leaves.
import type { FileDiffPreview, ToolDisplayMsg } from '../../../types/aiConversation';
import { trimToolOutput } from '../conversation';
import type { ToolCommandContext } from '../toolCommand';

export interface FileToolContext extends ToolCommandContext {
  /** Told when a project-instructions file of the session was written. */
  clearProjectInstructionsCache?: (sessionId: string) => void;
}

/** The call as the model made it, for its card. */
export interface FileToolCall {
  toolCallId?: string;
  toolName?: string;
  toolInput?: Record<string, unknown>;
}

export interface CardExtras {
  fileDiff?: FileDiffPreview;
  undoSnapshot?: ToolDisplayMsg['undoSnapshot'];
}

export function fileCard(context: FileToolContext, call: FileToolCall, command: string, output: string, status: ToolDisplayMsg['status'], extras: CardExtras = {}): void {
  context.addCard({
    kind: 'tool',
    command,
    output: trimToolOutput(output),
    status,
    sessionId: context.session.sessionId,
    ...(call.toolCallId ? { toolCallId: call.toolCallId } : {}),
    ...(call.toolName ? { toolName: call.toolName } : {}),
    ...(call.toolInput ? { toolInput: call.toolInput } : {}),
    ...extras,
  });
}

/** Leaves an error card and answers its text. */
export function failWithCard(context: FileToolContext, call: FileToolCall, command: string, output: string, extras: CardExtras = {}): string {
  fileCard(context, call, command, output, 'error', extras);
  return output;
}
