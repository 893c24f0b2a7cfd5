// read_file on the agent's host: the refusals that need nothing of the host, the read plan, and the numbered answer.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { failWithCard, fileCard, type FileToolCall, type FileToolContext } from './fileCards';
import { capNumberedOutput, FULL_READ_CHARS, inFullText, numberLines, NUMBERED_OUTPUT_CHARS, planRead, sizeLimitText, sliceRemoteTextByLines, textLines, WHOLE_READ_BYTES } from './readPlan';
import { recordRemoteRead } from './readState';
import { execStdout, readLineRange, readSnapshot } from './remoteFile';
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

export async function executeAgentReadFileTool(context: FileToolContext, request: ReadFileRequest): Promise<string> {
  const { path } = request;
  const { sessionId } = context.session;
  const command = `read_file ${path}`;
  const invalid = validateRemotePath(path);
  if (invalid) return failWithCard(context, request, command, `Error: ${invalid}`);
  if (isBlockingDevicePath(path)) return `Error: Cannot read '${path}': this device file would block or produce infinite output.`;
  if (hasBinaryExtension(path)) return `Error: Cannot read binary file: ${path}`;
  // The plan before the size is known: a range, or the whole file, which the host sends only when it can be read in full.
  const wanted = planRead(null, request.offset, request.limit);
  const snapshot = wanted.kind === 'range' ? await readLineRange(sessionId, path, wanted.from, wanted.to, context.signal, NUMBERED_OUTPUT_CHARS) : await readSnapshot(sessionId, path, context.signal, WHOLE_READ_BYTES);
  if (snapshot.kind === 'missing' || snapshot.kind === 'unreadable') return notFoundText(context, path);
  const plan = planRead(snapshot.size, request.offset, request.limit);
  if (plan.kind === 'too-large' && plan.reason === 'size-limit') return failWithCard(context, request, command, sizeLimitText(snapshot.size ?? 0));
  if (plan.kind === 'too-large' || snapshot.kind === 'too-large') return inFullText(snapshot.size ?? 0, snapshot.lines ?? 0);
  const { text } = snapshot;
  if (text.includes('\0')) return `Error: Cannot read binary file: ${path} (binary content detected)`;
  const partial = plan.kind === 'range';
  const state = { timestamp: snapshot.mtimeMs ?? Date.now(), ...(request.offset !== undefined ? { offset: request.offset } : {}), ...(request.limit !== undefined ? { limit: request.limit } : {}) };
  if (text === '' && !partial) {
    recordRemoteRead(sessionId, path, { ...state, isPartialView: false });
    fileCard(context, request, command, EMPTY_FILE_TEXT, 'approved');
    return EMPTY_FILE_TEXT;
  }
  if (!partial && text.length > FULL_READ_CHARS) return inFullText(snapshot.size ?? new TextEncoder().encode(text).length, textLines(text).length);
  let numbered: string;
  if (plan.kind === 'range') {
    const lines = text === '' ? [] : textLines(text).slice(0, plan.to - plan.from + 1);
    const total = snapshot.lines ?? plan.from - 1 + lines.length;
    numbered = numberLines(lines, plan.from, total, { atMostChars: NUMBERED_OUTPUT_CHARS, last: Math.max(Math.min(plan.to, total), plan.from - 1 + lines.length) });
  } else {
    numbered = sliceRemoteTextByLines(text);
  }
  const output = capNumberedOutput(numbered);
  recordRemoteRead(sessionId, path, { ...state, isPartialView: partial || output.cut });
  fileCard(context, request, command, output.text, 'approved');
  return output.text;
}
