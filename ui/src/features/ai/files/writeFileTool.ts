// The write executor of write_file, str_replace, NotebookEdit and the undo: checks, the approval
// card with its diff, the pieces over several execs, the in-place write and its SHA-256 check.
import { readAgentSettings, shouldAutoApproveFileWrite } from '../agentSettings';
import { askCommandConfirmation } from '../approvalQueue';
import { buildFileDiffPreview } from '../fileDiff';
import { runOnSession, type SessionExecReply } from '../sessionExec';
import { USER_CANCELLED_OPERATION } from '../toolCommand';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { recordRemoteRead, remoteReadState, staleReadReason } from './readState';
import { readSnapshot, sha256HexUtf8, statRemoteFile } from './remoteFile';
import { validateRemotePath } from './remotePath';
import { NO_HASH, planWrite, planWritePieces, remoteHashScript, tempPathOf, WRITE_CONTENT_CHARS, WRITE_MISMATCH, WRITE_OK, WRITE_SUDO } from './writePlan';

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

type PlanOutcome = { output: string; failed: boolean };

const PIECES_AT_ONCE = 6;
const outputOf = (reply: SessionExecReply) => ('error' in reply ? `Error: ${reply.error}` : `${reply.output}${reply.code !== 0 ? `\n[exit code: ${reply.code}]` : ''}`);
const failedReply = (reply: SessionExecReply) => 'error' in reply || reply.code !== 0;

/** Runs the plan: one exec, or the start, the pieces a few at a time, and the finish; the parts go when a piece fails. */
async function runPlan(context: FileToolContext, request: WriteRequest, display: string): Promise<PlanOutcome> {
  const { sessionId } = context.session;
  const timeoutMs = (context.settings ?? readAgentSettings()).commandTimeoutSec * 1000;
  const plan = planWrite(request.path, planWritePieces(request.content), await sha256HexUtf8(request.content));
  const exec = (script: string, shown: boolean) => runOnSession(sessionId, script, { display, timeoutMs, silent: !shown, signal: context.signal });
  if (plan.single !== null) {
    const reply = await exec(plan.single, true);
    return { output: outputOf(reply), failed: failedReply(reply) };
  }
  const started = await exec(plan.start, false);
  const temp = 'error' in started ? null : tempPathOf(started.reply.stdout ?? '');
  if (!temp) return { output: 'error' in started ? outputOf(started) : 'Error: the temporary file on the host could not be made.', failed: true };
  const scripts = plan.pieces(temp);
  for (let at = 0; at < scripts.length; at += PIECES_AT_ONCE) {
    const replies = await Promise.all(scripts.slice(at, at + PIECES_AT_ONCE).map((script) => exec(script, false)));
    const failed = replies.find(failedReply);
    if (failed) {
      await runOnSession(sessionId, plan.cleanup(temp), { silent: true, timeoutMs: 10000 });
      return { output: outputOf(failed), failed: true };
    }
  }
  const finished = await exec(plan.finish(temp), true);
  return { output: outputOf(finished), failed: failedReply(finished) };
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
  const outcome = await runPlan(context, request, display);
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
