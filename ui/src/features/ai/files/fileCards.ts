// What every file executor is handed, and the tool card it leaves.
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import { toolCard, type CardCall, type CardExtras } from '../toolCards';
import type { ToolCommandContext } from '../toolCommand';

export interface FileToolContext extends ToolCommandContext {
  /** Told when a project-instructions file of the session was written. */
  clearProjectInstructionsCache?: (sessionId: string) => void;
}

export type FileToolCall = CardCall;

export function fileCard(context: FileToolContext, call: FileToolCall, command: string, output: string, status: ToolDisplayMsg['status'], extras: CardExtras = {}): void {
  context.addCard(toolCard(context.session.sessionId, call, command, output, status, extras));
}

/** Leaves an error card and answers its text. */
export function failWithCard(context: FileToolContext, call: FileToolCall, command: string, output: string, extras: CardExtras = {}): string {
  fileCard(context, call, command, output, 'error', extras);
  return output;
}
