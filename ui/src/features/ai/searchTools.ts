// glob_files and grep_files on the agent's host: the model's input checked, the script run, the
// answer written as the model reads it.
import { resolveForPolicy } from './permissionPaths';
import { buildGlobScript, buildGrepScript, searchExclusions, type GrepMode, type SearchPlace } from './searchScripts';
import { runOnSession } from './sessionExec';

export interface SearchContext {
  sessionId: string;
  workingDirectory?: string | null;
  remoteHome?: string;
  denyPatterns: readonly string[];
  /** The search root as the host resolved it, when it was. */
  resolvedRoot?: string;
  signal?: AbortSignal;
}

const TRUNCATED = '(Results are truncated. Consider using a more specific path or pattern.)';
const TYPE_NAME = /^[A-Za-z0-9_+-]+$/;
const EXEC_TIMEOUT_MS = 20000;

const text = (value: unknown) => (typeof value === 'string' ? value : '');

class InputError extends Error {}

/** A whole number of at least 0 when given; a fraction, a negative or another kind is refused. */
function wholeNumber(input: Record<string, unknown>, key: string): number | undefined {
  const value = input[key];
  if (value === undefined || value === null) return undefined;
  const number = typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isSafeInteger(number) || number < 0) throw new InputError(`Error: ${key} must be a whole number of 0 or more.`);
  return number;
}

/** The answer of `run`, or the text of a refused input. */
async function answering(run: () => Promise<string>): Promise<string> {
  try {
    return await run();
  } catch (error) {
    if (error instanceof InputError) return error.message;
    throw error;
  }
}

function place(input: Record<string, unknown>, context: SearchContext): SearchPlace {
  const path = text(input.path).trim();
  const root = context.resolvedRoot ?? resolveForPolicy(path || '.', context.workingDirectory ?? undefined, context.remoteHome);
  return {
    workingDirectory: context.workingDirectory,
    ...(path ? { path } : {}),
    exclusions: searchExclusions(context.denyPatterns, root, context.remoteHome),
  };
}

async function runSearch(context: SearchContext, script: string): Promise<{ lines: string[] } | { answer: string }> {
  const reply = await runOnSession(context.sessionId, script, { silent: true, timeoutMs: EXEC_TIMEOUT_MS, signal: context.signal });
  if ('error' in reply) return { answer: `Error: ${reply.error}` };
  return { lines: reply.output.split('\n').map((line) => line.trimEnd()).filter(Boolean) };
}

const plural = (count: number, one: string) => `${count} ${one}${count === 1 ? '' : 's'}`;

export async function globFiles(context: SearchContext, input: Record<string, unknown>): Promise<string> {
  const pattern = text(input.pattern).trim();
  if (pattern === '') return 'Error: pattern is required.';
  return answering(async () => {
    const headLimit = wholeNumber(input, 'head_limit') ?? 100;
    const offset = wholeNumber(input, 'offset') ?? 0;
    const request = { ...place(input, context), pattern, headLimit, offset };
    const result = await runSearch(context, buildGlobScript(request));
    if ('answer' in result) return result.answer;
    const { lines } = result;
    if (lines[0] === 'ERR:NOT_DIR') return `Error: Path is not a directory: ${request.path}`;
    if (lines[0] === 'ERR:NOT_FOUND') return `Error: Directory does not exist: ${request.path}`;
    if (lines.length === 0) return 'No files found';
    if (headLimit > 0 && lines.length > headLimit) return [...lines.slice(0, headLimit), TRUNCATED].join('\n');
    return lines.join('\n');
  });
}

function paginationNote(more: boolean, headLimit: number, offset: number): string {
  const parts = [...(more ? [`limit: ${headLimit}`] : []), ...(offset > 0 ? [`offset: ${offset}`] : [])];
  return parts.join(', ');
}

function countAnswer(lines: string[], note: string): string {
  const total = lines.reduce((sum, line) => sum + (Number(line.slice(line.lastIndexOf(':') + 1)) || 0), 0);
  return `${lines.join('\n')}\n\nFound ${plural(total, 'total occurrence')} across ${plural(lines.length, 'file')}.${note ? ` with pagination = ${note}` : ''}`;
}

export async function grepFiles(context: SearchContext, input: Record<string, unknown>): Promise<string> {
  const pattern = text(input.pattern).trim();
  if (pattern === '') return 'Error: pattern is required.';
  return answering(async () => {
    const type = text(input.type).trim();
    if (type !== '' && !TYPE_NAME.test(type)) return 'Error: type must be made of letters, digits, "_", "+" and "-".';
    const glob = text(input.glob).trim() || text(input.include).trim();
    const mode: GrepMode = input.output_mode === 'content' || input.output_mode === 'count' ? input.output_mode : 'files_with_matches';
    const headLimit = wholeNumber(input, 'head_limit') ?? 250;
    const offset = wholeNumber(input, 'offset') ?? 0;
    const around = wholeNumber(input, '-C') ?? wholeNumber(input, 'context');
    const after = wholeNumber(input, '-A');
    const before = wholeNumber(input, '-B');
    const request = {
      ...place(input, context),
      pattern,
      ...(glob ? { glob } : {}),
      caseInsensitive: input.case_insensitive === true || input.case_insensitive === 'true',
      headLimit,
      offset,
      mode,
      ...(around !== undefined ? { context: around } : {}),
      ...(after !== undefined ? { after } : {}),
      ...(before !== undefined ? { before } : {}),
      lineNumbers: input['-n'] !== false,
      ...(type ? { type } : {}),
      multiline: input.multiline === true,
    };
    const result = await runSearch(context, buildGrepScript(request));
    if ('answer' in result) return result.answer;
    if (result.lines[0] === 'ERR:NOT_FOUND') return `Error: Path does not exist: ${request.path}`;
    if (result.lines.length === 0) return 'No matches found';
    const more = headLimit > 0 && result.lines.length > headLimit;
    const lines = more ? result.lines.slice(0, headLimit) : result.lines;
    const note = paginationNote(more, headLimit, offset);
    if (mode === 'count') return countAnswer(lines, note);
    if (mode === 'content') return `${lines.join('\n')}${note ? `\n\n[Showing results with pagination = ${note}]` : ''}`;
    return `Found ${plural(lines.length, 'file')}${note ? ` ${note}` : ''}\n${lines.join('\n')}`;
  });
}
