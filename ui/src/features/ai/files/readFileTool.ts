// read_file on the agent's host: the refusals that need nothing of the host, the read plan, and the numbered answer.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { capNumberedOutput, FULL_READ_CHARS, inFullText, numberLines, planRead, sizeLimitText, sliceRemoteTextByLines, textLines } from './readPlan';
import { recordRemoteRead } from './readState';
import { decodeSnapshot, execStdout, lineCountOf, rangeScript, readSnapshot, statRemoteFile, type Snapshot } from './remoteFile';
import { dirnamePosix } from '../textRules';
import { hasBinaryExtension, isBlockingDevicePath, validateRemotePath } from './remotePath';

export interface ReadFileRequest extends FileToolCall {
  path: string;
  offset?: number;
  limit?: number;
}

export const EMPTY_FILE_TEXT = 'The file is empty. Note: the file exists but has no content.';

async function notFoundText(context: FileToolContext, path: string): Promise<string> {
  const name = path.split('/').pop() ?? '';
  const found = await execStdout(context.session.sessionId, `find ${shellQuoteSingle(dirnamePosix(path))} -maxdepth 3 -type f -iname ${shellQuoteSingle(name)} 2>/dev/null | head -5`, { signal: context.signal, timeoutMs: 10000 });
  const paths = (found ?? '').trim();
  return `Error: File not found or unreadable: ${path}${paths ? `\nDid you mean one of these?\n${paths}` : ''}`;
}

async function lineCount(context: FileToolContext, path: string): Promise<number> {
  const stdout = await execStdout(context.session.sessionId, `awk 'END { print NR }' ${shellQuoteSingle(path)} 2>/dev/null`, { signal: context.signal });
  return Number.parseInt(stdout?.trim() ?? '', 10) || 0;
}

export async function executeAgentReadFileTool(context: FileToolContext, request: ReadFileRequest): Promise<string> {
  const { path } = request;
  const { sessionId } = context.session;
  const command = `read_file ${path}`;
  const invalid = validateRemotePath(path);
  if (invalid) return failWithCard(context, request, command, `Error: ${invalid}`);
  if (isBlockingDevicePath(path)) return `Error: Cannot read '${path}': this device file would block or produce infinite output.`;
  if (hasBinaryExtension(path)) return `Error: Cannot read binary file: ${path}`;
  const facts = await statRemoteFile(sessionId, path, context.signal);
  const plan = planRead(facts.size, request.offset, request.limit);
  if (plan.kind === 'too-large' && plan.reason === 'size-limit') return failWithCard(context, request, command, sizeLimitText(facts.size ?? 0));
  if (plan.kind === 'too-large') return inFullText(facts.size ?? 0, await lineCount(context, path));

  let snapshot: Snapshot;
  let total: number | null = null;
  if (plan.kind === 'range') {
    const stdout = await execStdout(sessionId, rangeScript(path, plan.from, plan.to), { signal: context.signal });
    snapshot = stdout === null ? { kind: 'unreadable' } : decodeSnapshot(stdout);
    total = stdout === null ? null : lineCountOf(stdout);
  } else {
    snapshot = await readSnapshot(sessionId, path, context.signal);
  }
  if (snapshot.kind === 'too-large') return inFullText(facts.size ?? 0, await lineCount(context, path));
  if (snapshot.kind !== 'text') return notFoundText(context, path);
  const { text } = snapshot;
  if (text.includes('\0')) return `Error: Cannot read binary file: ${path} (binary content detected)`;
  const partial = plan.kind === 'range';
  const state = { timestamp: facts.mtimeMs ?? Date.now(), ...(request.offset !== undefined ? { offset: request.offset } : {}), ...(request.limit !== undefined ? { limit: request.limit } : {}) };
  if (text === '' && !partial) {
    recordRemoteRead(sessionId, path, { ...state, isPartialView: false });
    fileCard(context, request, command, EMPTY_FILE_TEXT, 'approved');
    return EMPTY_FILE_TEXT;
  }
  if (!partial && text.length > FULL_READ_CHARS) return inFullText(facts.size ?? new TextEncoder().encode(text).length, textLines(text).length);
  let numbered: string;
  if (plan.kind === 'range') {
    const lines = text === '' ? [] : textLines(text).slice(0, plan.to - plan.from + 1);
    numbered = numberLines(lines, plan.from, total ?? plan.from - 1 + lines.length);
  } else {
    numbered = sliceRemoteTextByLines(text);
  }
  const output = capNumberedOutput(numbered);
  recordRemoteRead(sessionId, path, { ...state, isPartialView: partial || output.cut });
  fileCard(context, request, command, output.text, 'approved');
  return output.text;
}
