// The write executor of write_file, str_replace, NotebookEdit and the undo: checks, the approval
// card with its diff, the pieces over several execs, the in-place write and its SHA-256 check.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { readAgentSettings, shouldAutoApproveFileWrite } from '../agentSettings';
import { askCommandConfirmation } from '../approvalQueue';
import { buildFileDiffPreview } from '../fileDiff';
import { runOnSession } from '../sessionExec';
import { USER_CANCELLED_OPERATION } from '../toolCommand';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { recordRemoteRead, remoteReadState, staleReadReason } from './readState';
import { readSnapshot, sha256HexUtf8, statRemoteFile } from './remoteFile';
import { validateRemotePath } from './remotePath';
import { NO_HASH, planWritePieces, planWriteSteps, remoteHashScript, tempPathOf, WRITE_CONTENT_CHARS, WRITE_MISMATCH, WRITE_OK, WRITE_SUDO } from './writePlan';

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

type StepsOutcome = { output: string; failed: boolean };

/** Runs the steps; the temporary copy goes when a step fails. */
async function runSteps(context: FileToolContext, request: WriteRequest, display: string): Promise<StepsOutcome> {
  const { sessionId } = context.session;
  const settings = context.settings ?? readAgentSettings();
  const timeoutMs = settings.commandTimeoutSec * 1000;
  const steps = planWriteSteps(request.path, planWritePieces(request.content), await sha256HexUtf8(request.content));
  let temp: string | null = null;
  for (const step of steps) {
    const reply = await runOnSession(sessionId, step.script(temp), { display, timeoutMs, silent: !step.last, signal: context.signal });
    const failed = 'error' in reply || reply.code !== 0;
    const output = 'error' in reply ? `Error: ${reply.error}` : `${reply.output}${reply.code !== 0 ? `\n[exit code: ${reply.code}]` : ''}`;
    if (step.last || failed) {
      if (failed && !step.last && temp) await runOnSession(sessionId, `rm -f ${shellQuoteSingle(temp)}`, { silent: true, timeoutMs: 10000 });
      return { output, failed };
    }
    temp = temp ?? tempPathOf('error' in reply ? '' : (reply.reply.stdout ?? ''));
    if (!temp) return { output: 'Error: the temporary file on the host could not be made.', failed: true };
  }
  return { output: '', failed: true };
}

async function remoteHash(context: FileToolContext, path: string): Promise<string> {
  const reply = await runOnSession(context.session.sessionId, remoteHashScript(path), { display: 'sha256 verify', timeoutMs: 30000, signal: context.signal });
  return 'error' in reply ? NO_HASH : reply.output.trim();
}

const withoutMarkers = (output: string) => output.split(WRITE_OK).join('').split(WRITE_SUDO).join('').split(WRITE_MISMATCH).join('').trim();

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
  const snapshot = await readSnapshot(sessionId, path, context.signal);
  const exists = snapshot.kind === 'text' || snapshot.kind === 'too-large';
  const previous = snapshot.kind === 'text' ? snapshot.text : null;
  if (exists) {
    const stale = staleReadReason(remoteReadState(sessionId, path), (await statRemoteFile(sessionId, path, context.signal)).mtimeMs, 'write');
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
  const outcome = await runSteps(context, request, display);
  if (SUDO_PASSWORD.test(outcome.output)) return fail(SUDO_PASSWORD_WRITE_TEXT);
  if (outcome.failed || outcome.output.startsWith('Error:')) return fail(withoutMarkers(outcome.output) || outcome.output);
  // The file has been written over from here on: its undo stays even when the check fails.
  const undoSnapshot = { path, content: previous };
  const hash = await remoteHash(context, path);
  const expected = await sha256HexUtf8(content);
  if (/^[0-9a-f]{64}$/.test(hash) && hash !== expected) {
    return fail(`Write verification failed: SHA-256 mismatch (expected ${expected.slice(0, 16)}…, got ${hash.slice(0, 16)}…).`, { fileDiff, undoSnapshot });
  }
  const sudo = outcome.output.includes(WRITE_SUDO) ? ' (written with sudo)' : '';
  const answer = previous === null && !exists ? `File created successfully at: ${path}${sudo}` : `The file ${path} has been updated successfully.${sudo}`;
  recordRemoteRead(sessionId, path, { timestamp: (await statRemoteFile(sessionId, path, context.signal)).mtimeMs ?? Date.now(), isPartialView: false });
  if (INSTRUCTIONS_FILE.test(path)) context.clearProjectInstructionsCache?.(sessionId);
  fileCard(context, request, display, answer, 'approved', { fileDiff, undoSnapshot });
  return answer;
}
