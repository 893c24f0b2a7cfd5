// The write executor of write_file, str_replace, NotebookEdit and the undo: checks, the approval
// card with its diff, one exec that writes in place, and the SHA-256 check of what it wrote.
import { readAgentSettings, shouldAutoApproveFileWrite } from '../agentSettings';
import { askCommandConfirmation } from '../approvalQueue';
import { buildFileDiffPreview } from '../fileDiff';
import { runOnSession, type SessionExecReply } from '../sessionExec';
import { USER_CANCELLED_OPERATION } from '../toolCommand';
import type { ExecResult } from '../../../types/api';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { recordRemoteRead, remoteReadState, staleReadReason } from './readState';
import { readSnapshot, sha256HexUtf8 } from './remoteFile';
import { validateRemotePath } from './remotePath';
import { planWrite, readWriteReport, WRITE_CONTENT_CHARS, WRITE_SUDO, withoutWriteMarkers } from './writePlan';

export interface WriteRequest extends FileToolCall {
  path: string;
  content: string;
  /** What the card and the terminal show; "write_file <path>" when absent. */
  display?: string;
  /** The SHA-256 of the file as the caller read it; a different file on the host is not written over. */
  expectedHash?: string;
}

const SUDO_PASSWORD = /sudo: a password is required|sudo: no tty present|incorrect password attempts|sudo: Authentication failure/;
export const SUDO_PASSWORD_WRITE_TEXT =
  'Error: File write failed — the remote server requires a sudo password for this path. The agent cannot provide a password interactively. Consider using a path you have write permission to, or configure passwordless sudo on the server.';
const INSTRUCTIONS_FILE = /(AGENTS\.md|CLAUDE\.md|instructions\.md)$/;

type PlanOutcome = { output: string; failed: boolean; stdout: string };

// The terminal shows the write's answer without the markers that only this code reads.
const hideReport = (reply: ExecResult): ExecResult => (reply.stdout ? { ...reply, stdout: withoutWriteMarkers(reply.stdout) } : reply);
const outputOf = (reply: SessionExecReply) => ('error' in reply ? `Error: ${reply.error}` : `${reply.output}${reply.code !== 0 ? `\n[exit code: ${reply.code}]` : ''}`);

/** The one exec of the write: the script, with the content's base64 on its standard input. */
async function runPlan(context: FileToolContext, request: WriteRequest, display: string, sha256: string): Promise<PlanOutcome> {
  const timeoutMs = (context.settings ?? readAgentSettings()).commandTimeoutSec * 1000;
  const plan = planWrite(request.path, request.content, sha256);
  const reply = await runOnSession(context.session.sessionId, plan.script, { display, timeoutMs, signal: context.signal, stdin: plan.input, shownReply: hideReport });
  return { output: outputOf(reply), failed: 'error' in reply || reply.code !== 0, stdout: 'error' in reply ? '' : (reply.reply.stdout ?? '') };
}

export async function executeWriteTool(context: FileToolContext, request: WriteRequest): Promise<string> {
  const { path, content } = request;
  const { sessionId, hostLabel } = context.session;
  const display = request.display ?? `write_file ${path}`;
  const settings = context.settings ?? readAgentSettings();
  const fail = (text: string, extras = {}) => failWithCard(context, request, display, text, extras);
  const invalid = validateRemotePath(path);
  if (invalid) return fail(`Error: ${invalid}`);
  if (content.length > WRITE_CONTENT_CHARS) {
    return fail(`Error: Content too large to write in a single operation (${Math.round(content.length / 1024)} KB). Maximum supported size is 500 KB. Consider splitting the content into smaller sections and writing them separately.`);
  }
  // The content's hash is taken while the host answers.
  const [snapshot, expected] = await Promise.all([readSnapshot(sessionId, path, context.signal), sha256HexUtf8(content)]);
  const exists = snapshot.kind === 'text' || snapshot.kind === 'too-large';
  const previous = snapshot.kind === 'text' ? snapshot.text : null;
  if (exists) {
    const stale = staleReadReason(remoteReadState(sessionId, path), snapshot.mtimeMs, 'write');
    if (stale) return fail(stale);
  }
  if (request.expectedHash && previous !== null && (await sha256HexUtf8(previous)) !== request.expectedHash) {
    return fail(`Error: write conflict — file "${path}" was modified between read and write. Re-read the file and retry.`);
  }
  const fileDiff = buildFileDiffPreview(path, previous, content);
  if (!shouldAutoApproveFileWrite(settings)) {
    const approved = await askCommandConfirmation({ command: display, sessionId, hostLabel, ...(previous !== null || !exists ? { fileDiff } : {}) }, context.control, context.signal);
    if (!approved) {
      fileCard(context, request, display, USER_CANCELLED_OPERATION, 'cancelled');
      return USER_CANCELLED_OPERATION;
    }
  }
  const outcome = await runPlan(context, request, display, expected);
  if (SUDO_PASSWORD.test(outcome.output)) return fail(SUDO_PASSWORD_WRITE_TEXT);
  if (outcome.failed || outcome.output.startsWith('Error:')) return fail(withoutWriteMarkers(outcome.output) || outcome.output);
  // The file has been written over from here on: its undo stays even when the check fails.
  const undoSnapshot = { path, content: previous };
  const written = readWriteReport(outcome.stdout);
  const hash = written.hash;
  if (/^[0-9a-f]{64}$/.test(hash) && hash !== expected) {
    return fail(`Write verification failed: SHA-256 mismatch (expected ${expected.slice(0, 16)}…, got ${hash.slice(0, 16)}…).`, { fileDiff, undoSnapshot });
  }
  const sudo = outcome.output.includes(WRITE_SUDO) ? ' (written with sudo)' : '';
  const answer = previous === null && !exists ? `File created successfully at: ${path}${sudo}` : `The file ${path} has been updated successfully.${sudo}`;
  recordRemoteRead(sessionId, path, { timestamp: written.mtimeMs ?? Date.now(), isPartialView: false });
  if (INSTRUCTIONS_FILE.test(path)) context.clearProjectInstructionsCache?.(sessionId);
  fileCard(context, request, display, answer, 'approved', { fileDiff, undoSnapshot });
  return answer;
}
