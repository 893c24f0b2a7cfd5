// One batch of tool calls within a turn: identical read calls share one run, calls on the same
// file keep their order, and repeated or failing patterns are stopped.
import { canonicalToolName, isToolConcurrencySafe, isToolIdempotent } from '../tools/toolRegistry';

type Input = Record<string, unknown>;

function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys((value as Input)[key])]));
  }
  return value;
}

/** The tool name and its input as JSON with the keys of every object sorted. */
export const stableToolFingerprint = (name: string, input: unknown): string => `${name}:${JSON.stringify(sortedKeys(input)) ?? ''}`;

const TRANSIENT_PREFIXES = ['Error: Command timed out', 'Error: socket hang up', 'Error: connect ECONNREFUSED'] as const;
export const TRANSIENT_NOTE = '[Note: transient failure — retry or an alternate approach may help.]';

function annotated(output: string): string {
  return TRANSIENT_PREFIXES.some((prefix) => output.startsWith(prefix)) ? `${output}\n\n${TRANSIENT_NOTE}` : output;
}

const pathOf = (input: Input): string | undefined => {
  const path = input.path ?? input.file_path;
  return typeof path === 'string' ? path : undefined;
};

export type DedupeCache = Map<string, Promise<string>>;

/** Runs one call, sharing the pending result of an identical idempotent call of this turn. */
export function dedupeToolRun(cache: DedupeCache, name: string, input: Input, run: () => Promise<string>): Promise<string> {
  if (!isToolIdempotent(name)) {
    const path = pathOf(input);
    if (path !== undefined) {
      const quoted = JSON.stringify(path);
      for (const key of [...cache.keys()]) if (key.includes(quoted)) cache.delete(key);
    }
    return run().then(annotated);
  }
  const fingerprint = stableToolFingerprint(name, input);
  const cached = cache.get(fingerprint);
  if (cached) return cached;
  const pending = run().then(annotated);
  cache.set(fingerprint, pending);
  return pending;
}

const FILE_TOOLS = new Set(['read_file', 'write_file', 'str_replace', 'remove_file']);

export interface BatchCall {
  name: string;
  input: Input;
}

/**
 * Runs a batch: everything at once when it is one call or only read-only or only idempotent
 * calls; otherwise calls of the file tools on one path run one after another, in batch order.
 */
export async function runToolsOrdered<C extends BatchCall>(calls: readonly C[], run: (call: C) => Promise<string>): Promise<string[]> {
  const allAtOnce =
    calls.length <= 1 || calls.every((call) => isToolConcurrencySafe(call.name)) || calls.every((call) => isToolIdempotent(call.name));
  if (allAtOnce) return Promise.all(calls.map(run));
  const chains = new Map<string, Promise<unknown>>();
  return Promise.all(
    calls.map((call) => {
      const path = FILE_TOOLS.has(canonicalToolName(call.name)) ? pathOf(call.input) : undefined;
      if (path === undefined) return run(call);
      const previous = chains.get(path) ?? Promise.resolve();
      const result = previous.then(() => run(call));
      chains.set(path, result.catch(() => undefined));
      return result;
    }),
  );
}

export const DOOM_LOOP_THRESHOLD = 3;
const FAILURE_THRESHOLD = 3;
const QUOTE_LIMIT = 200;

export interface DoomLoopDetector {
  /** A corrective error when the call must not run, else null. */
  check(name: string, input: Input): string | null;
  recordResult(output: string): void;
  reset(): void;
}

export function createDoomLoopDetector(): DoomLoopDetector {
  const counts = new Map<string, number>();
  let consecutiveFailures = 0;
  let lastResult = '';
  return {
    check(name, input) {
      if (consecutiveFailures >= FAILURE_THRESHOLD) {
        return (
          `Error: ${consecutiveFailures} consecutive tool calls have failed. Last output: "${lastResult.slice(0, QUOTE_LIMIT)}". ` +
          'Do not retry the same approach. Check with a read-only command whether the resource exists, pass a longer timeout if the calls timed out, or explain the blocker to the user.'
        );
      }
      const fingerprint = stableToolFingerprint(name, input);
      const count = (counts.get(fingerprint) ?? 0) + 1;
      counts.set(fingerprint, count);
      if (count < DOOM_LOOP_THRESHOLD) return null;
      return (
        `Error: repeated call detected — tool "${name}" called ${count} times with identical input. Last result: "${lastResult.slice(0, QUOTE_LIMIT)}". ` +
        'Earlier attempts likely succeeded or fail for the same reason; check the current state before retrying.'
      );
    },
    recordResult(output) {
      lastResult = output.trim().slice(0, 300);
      consecutiveFailures = output.startsWith('Error:') ? consecutiveFailures + 1 : 0;
    },
    reset() {
      counts.clear();
      consecutiveFailures = 0;
      lastResult = '';
    },
  };
}
