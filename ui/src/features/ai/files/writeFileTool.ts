// The write executor of write_file, str_replace, NotebookEdit and the undo: checks, the approval
// card with its diff, one exec that writes in place, and the SHA-256 check of what it wrote.
import { readAgentSettings, shouldAutoApproveFileWrite } from '../agentSettings';
import { askCommandConfirmation } from '../approvalQueue';
import { buildFileDiffPreview } from '../fileDiff';
import { cleanExecOutput, runOnSession, type SessionExecReply } from '../sessionExec';
import { USER_CANCELLED_OPERATION } from '../toolCommand';
import type { ExecResult } from '../../../types/api';
import type { FileDiffPreview } from '../../../types/aiConversation';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { recordRemoteRead, remoteReadState, staleReadReason } from './readState';
import { readSnapshot, sha256HexUtf8, type Snapshot } from './remoteFile';
import { validateRemotePath } from './remotePath';
import { planWrite, readGuardedWrite, readWriteReport, WRITE_CONTENT_CHARS, WRITE_SUDO, withoutWriteMarkers, type GuardedWrite, type WriteGuard } from './writePlan';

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

type PlanOutcome = { output: string; failed: boolean; stdout: string; refused: boolean; before: Snapshot | null };

const hideReport = (reply: ExecResult): ExecResult => (reply.stdout ? { ...reply, stdout: withoutWriteMarkers(reply.stdout) } : reply);
const outputOf = (reply: SessionExecReply) => ('error' in reply ? `Error: ${reply.error}` : `${reply.output}${reply.code !== 0 ? `\n[exit code: ${reply.code}]` : ''}`);

/** The one exec of the write: the script, with the content on its standard input; a guarded one also brings the file as it stood. */
async function runPlan(context: FileToolContext, request: WriteRequest, display: string, guard?: WriteGuard): Promise<PlanOutcome> {
  const timeoutMs = (context.settings ?? readAgentSettings()).commandTimeoutSec * 1000;
  const plan = planWrite(request.path, request.content, guard);
  let guarded: GuardedWrite | undefined;
  const readGuarded = (reply: ExecResult) => (guarded ??= readGuardedWrite(reply.stdout ?? ''));
  // The terminal and the failure texts get what the write printed, without the file as it stood and the markers.
  const ofWrite = (reply: ExecResult): ExecResult => (guard ? { ...reply, stdout: readGuarded(reply).written } : reply);
  // A refused write goes the long way, and is shown there.
  const shownIf = guard ? (reply: ExecResult) => !readGuarded(reply).refused : undefined;
  const reply = await runOnSession(context.session.sessionId, plan.script, { display, timeoutMs, signal: context.signal, stdin: plan.input, shownReply: (shown) => hideReport(ofWrite(shown)), shownIf });
  if ('error' in reply) return { output: outputOf(reply), failed: true, stdout: '', refused: false, before: null };
  const written = ofWrite(reply.reply);
  const read = guard ? readGuarded(reply.reply) : undefined;
  return { output: outputOf({ ...reply, output: cleanExecOutput(written) }), failed: reply.code !== 0, stdout: written.stdout ?? '', refused: read?.refused ?? false, before: read?.before ?? null };
}

/** What the file was before the write: its text, if it could be read, whether it stood there at all, and its time. */
function priorOf(snapshot: Snapshot): Prior {
  if (snapshot.kind === 'text') return { previous: snapshot.text, exists: true, mtimeMs: snapshot.mtimeMs };
  return { previous: null, exists: snapshot.kind === 'too-large', mtimeMs: snapshot.kind === 'too-large' ? snapshot.mtimeMs : null };
}
type Prior = { previous: string | null; exists: boolean; mtimeMs: number | null; fileDiff?: FileDiffPreview };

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
  // The content's hash is taken once the first exec is on its way, while the host works; only the
  // written file's check waits for it.
  let hashing: Promise<string> | undefined;
  const hashed = () => (hashing ??= sha256HexUtf8(content));
  const autoApproved = shouldAutoApproveFileWrite(settings);
  // A write that asks nobody and compares with no text read earlier checks the file in its own exec;
  // what its guard refuses goes the long way, which tells why.
  if (autoApproved && !request.expectedHash) {
    const state = remoteReadState(sessionId, path);
    const guard = { readAtSec: state && !state.isPartialView ? Math.floor(state.timestamp / 1000) : null };
    const writing = runPlan(context, request, display, guard);
    hashed();
    const outcome = await writing;
    if (!outcome.refused) return finishWrite(context, request, display, hashed(), outcome, priorOf(outcome.before ?? { kind: 'unreadable' }));
  }
  const reading = readSnapshot(sessionId, path, context.signal);
  hashed();
  const snapshot = await reading;
  const prior = priorOf(snapshot);
  const { previous, exists } = prior;
  if (exists) {
    const stale = staleReadReason(remoteReadState(sessionId, path), prior.mtimeMs, 'write');
    if (stale) return fail(stale);
  }
  if (request.expectedHash && previous !== null && (await sha256HexUtf8(previous)) !== request.expectedHash) {
    return fail(`Error: write conflict — file "${path}" was modified between read and write. Re-read the file and retry.`);
  }
  if (!autoApproved) {
    const fileDiff = (prior.fileDiff = buildFileDiffPreview(path, previous, content));
    const approved = await askCommandConfirmation({ command: display, sessionId, hostLabel, ...(previous !== null || !exists ? { fileDiff } : {}) }, context.control, context.signal);
    if (!approved) {
      fileCard(context, request, display, USER_CANCELLED_OPERATION, 'cancelled');
      return USER_CANCELLED_OPERATION;
    }
  }
  return finishWrite(context, request, display, hashed(), await runPlan(context, request, display), prior);
}

/** After the write's exec: its failure, or its check, undo snapshot, read state and card. */
async function finishWrite(context: FileToolContext, request: WriteRequest, display: string, hashing: Promise<string>, outcome: PlanOutcome, prior: Prior): Promise<string> {
  const { previous, exists } = prior;
  const { path, content } = request;
  const { sessionId } = context.session;
  const fail = (text: string, extras = {}) => failWithCard(context, request, display, text, extras);
  if (SUDO_PASSWORD.test(outcome.output)) return fail(SUDO_PASSWORD_WRITE_TEXT);
  if (outcome.failed || outcome.output.startsWith('Error:')) return fail(withoutWriteMarkers(outcome.output) || outcome.output);
  // The file has been written over from here on: its undo stays even when the check fails.
  const fileDiff = prior.fileDiff ?? buildFileDiffPreview(path, previous, content);
  const undoSnapshot = { path, content: previous };
  const written = readWriteReport(outcome.stdout);
  const hash = written.hash;
  const expected = await hashing;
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
