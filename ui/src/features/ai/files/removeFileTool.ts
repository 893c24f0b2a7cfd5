// remove_file on the agent's host.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { readAgentSettings, shouldAutoApproveFileRemove } from '../agentSettings';
import { askCommandConfirmation } from '../approvalQueue';
import { runOnSession } from '../sessionExec';
import { USER_CANCELLED_OPERATION } from '../toolCommand';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { isCriticalRemoval, validateRemotePath } from './remotePath';

export const RM_OK = '__VANTREL_RM_OK__';

export interface RemoveRequest extends FileToolCall {
  path: string;
  recursive: boolean;
}

export async function executeRemoveFileTool(context: FileToolContext, request: RemoveRequest): Promise<string> {
  const { path, recursive } = request;
  const { sessionId, hostLabel } = context.session;
  const display = `remove_file ${path}${recursive ? ' (recursive)' : ''}`;
  const invalid = validateRemotePath(path);
  if (invalid) return failWithCard(context, request, display, `Error: ${invalid}`);
  if (isCriticalRemoval(path)) return failWithCard(context, request, display, `Error: Refusing to remove "${path}" — this is a critical system path.`);
  if (!shouldAutoApproveFileRemove(context.settings ?? readAgentSettings())) {
    const approved = await askCommandConfirmation({ command: display, sessionId, hostLabel }, context.control, context.signal);
    if (!approved) {
      fileCard(context, request, display, USER_CANCELLED_OPERATION, 'cancelled');
      return USER_CANCELLED_OPERATION;
    }
  }
  const reply = await runOnSession(sessionId, `rm ${recursive ? '-rf' : '-f'} ${shellQuoteSingle(path)} 2>&1 && echo ${RM_OK}`, { display, timeoutMs: 30000, signal: context.signal });
  if ('error' in reply) return failWithCard(context, request, display, `Error: ${reply.error}`);
  if (reply.output.includes(RM_OK)) {
    const answer = `Removed: ${path}`;
    fileCard(context, request, display, answer, 'approved');
    return answer;
  }
  const said = (reply.reply.stderr?.trim() || reply.reply.stdout?.trim()) ?? '';
  return failWithCard(context, request, display, said ? `Error: ${said}` : `Error: rm failed with exit code ${reply.code}`);
}
