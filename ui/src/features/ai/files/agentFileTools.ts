// The runner's part of the file tools on the agent's session: where the path leads, the read deny
// patterns, read-before-overwrite; then the executors.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { matchesReadDenyPattern } from '../permissionPaths';
import type { FileToolCall, FileToolContext } from './fileCards';
import { executeAgentReadFileTool } from './readFileTool';
import { readSetOf } from './readSet';
import { execStdout } from './remoteFile';
import { checkSymlinkEscape, hasBinaryExtension, isBlockingDevicePath, validateRemotePath } from './remotePath';
import { executeRemoveFileTool } from './removeFileTool';
import { executeStrReplaceTool } from './strReplaceTool';
import { executeWriteTool } from './writeFileTool';

export const FILE_TOOL_NAMES = ['read_file', 'write_file', 'str_replace', 'remove_file'] as const;
export type FileToolName = (typeof FILE_TOOL_NAMES)[number];

export const isFileToolName = (name: string): name is FileToolName => (FILE_TOOL_NAMES as readonly string[]).includes(name);

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const count = (value: unknown) => (typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value) : undefined);
const EXISTS = '__EXISTS__';

/** The line range a read_file call asked for. */
export function readRange(input: Record<string, unknown>): { offset?: number; limit?: number } {
  const offset = count(input.offset);
  const limit = count(input.limit);
  return { ...(offset !== undefined ? { offset } : {}), ...(limit !== undefined ? { limit } : {}) };
}

export interface AgentFileCall extends FileToolCall {
  conversationId?: string;
  /** The runner's working folder. */
  folder: string | null;
  denyPatterns: readonly string[];
}

export async function runAgentFileTool(context: FileToolContext, name: FileToolName, input: Record<string, unknown>, call: AgentFileCall): Promise<string> {
  const path = text(input.file_path) || text(input.path);
  const { sessionId } = context.session;
  const request = { path, toolCallId: call.toolCallId, toolName: name, toolInput: input };
  // What the executors refuse without the host is refused before the host is asked where the path leads.
  const offHost = validateRemotePath(path) !== null || (name === 'read_file' && (isBlockingDevicePath(path) || hasBinaryExtension(path)));
  const escape = offHost ? null : await checkSymlinkEscape(sessionId, path, call.folder, context.signal);
  if (escape) return escape;
  const readSet = readSetOf(call.conversationId);
  switch (name) {
    case 'read_file': {
      if (matchesReadDenyPattern(path, call.denyPatterns)) return `Error: reading "${path}" is blocked by the File Read Deny Patterns in agent settings.`;
      readSet.add(path);
      return executeAgentReadFileTool(context, { ...request, ...readRange(input) });
    }
    case 'write_file': {
      if (!readSet.has(path) && !offHost) {
        const exists = await execStdout(sessionId, `test -f ${shellQuoteSingle(path)} && echo "${EXISTS}"`, { signal: context.signal, timeoutMs: 10000 });
        if (exists?.includes(EXISTS)) {
          return `Error: File "${path}" already exists but has not been read in this session. You MUST read the file using read_file before completely overwriting it to avoid accidental data loss.`;
        }
      }
      return executeWriteTool(context, { ...request, content: text(input.content) });
    }
    case 'str_replace':
      return executeStrReplaceTool(context, { ...request, oldString: text(input.old_string), newString: text(input.new_string), replaceAll: input.replace_all === true });
    case 'remove_file':
      return executeRemoveFileTool(context, { ...request, recursive: input.recursive === true });
  }
}
