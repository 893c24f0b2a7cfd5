// The wrappers around the turn's tool runner: retries of passing failures, a breaker per tool,
// the time-out of each call and the cap on calls running at once.
import type { ToolCallMeta, ToolRunner } from '../../../types/aiConversation';
import type { RetryPolicy } from '../agentSettings';
import { canonicalToolName, isToolConcurrencySafe, isToolMutative } from '../tools/toolRegistry';
import { sleepOn, systemClock, type Clock } from './clock';
import { createToolCallControl } from './toolCallControl';
import { toolTimeoutMs } from './toolTimeouts';

export const MAX_CONCURRENT_TOOLS = 6;
export const BREAKER_THRESHOLD = 3;
export const BREAKER_COOLDOWN_MS = 5000;
export const RETRY_BASE_DELAY_MS = 1500;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Runs the call; what it throws becomes an "Error: " output. */
async function answered(run: ToolRunner, name: string, input: Record<string, unknown>, meta?: ToolCallMeta): Promise<string> {
  try {
    return await run(name, input, meta);
  } catch (error) {
    return `Error: ${errorText(error)}`;
  }
}

export interface TimeoutOptions {
  /** The Command timeout setting in seconds. */
  commandTimeoutSec: number;
  clock?: Clock;
}

/**
 * Each call races its time-out, counted in tool time: the clock stops while the call waits for
 * the user (the runner asks through `waitForUser` with `meta.control`).
 */
export function withToolTimeout(run: ToolRunner, options: TimeoutOptions): ToolRunner {
  const clock = options.clock ?? systemClock;
  return async (name, input, meta) => {
    const timeoutMs = toolTimeoutMs(canonicalToolName(name), input, options.commandTimeoutSec);
    const control = createToolCallControl(timeoutMs, clock, meta?.onUserWait);
    const timedOut = control.expired.then(() => `Error: Tool "${name}" timed out after ${timeoutMs}ms`);
    const output = await Promise.race([answered(run, name, input, { ...meta, control }), timedOut]);
    control.done();
    return output;
  };
}

const RETRYABLE_PREFIXES = [
  'Error: Command timed out',
  'Error: socket hang up',
  'Error: connect ECONNREFUSED',
  'Error: Connection lost',
  'Error: Network Error',
  'Error: Session cancelled.',
  'Error: Tool "',
] as const;

export interface RetryOptions {
  retryPolicy: RetryPolicy;
  defaultRetries?: number;
  clock?: Clock;
}

export function retriesFor(policy: RetryPolicy, defaultRetries = 1): number {
  if (policy === 'never') return 0;
  return policy === 'safe_twice' ? Math.max(defaultRetries, 2) : defaultRetries;
}

/**
 * Passing failures of tools that change nothing are tried again after a growing pause. A call
 * that changed the host, or that waited for the user, runs once: the user answered that once.
 */
export function withToolRetry(run: ToolRunner, options: RetryOptions): ToolRunner {
  const clock = options.clock ?? systemClock;
  const retries = retriesFor(options.retryPolicy, options.defaultRetries);
  return async (name, input, meta) => {
    let waitedForUser = false;
    const attemptMeta: ToolCallMeta = {
      ...meta,
      onUserWait: () => {
        waitedForUser = true;
        meta?.onUserWait?.();
      },
    };
    const allowed = isToolMutative(name) ? 0 : retries;
    for (let attempt = 0; ; attempt++) {
      const output = await answered(run, name, input, attemptMeta);
      const retryable = RETRYABLE_PREFIXES.some((prefix) => output.startsWith(prefix));
      if (!retryable || waitedForUser || attempt >= allowed) return output;
      await sleepOn(clock, RETRY_BASE_DELAY_MS * (attempt + 1));
    }
  };
}

interface BreakerState {
  failures: number;
  lastFailureAt: number;
}

export interface BreakerOptions {
  clock?: Clock;
  states?: Map<string, BreakerState>;
}

const pageBreakers = new Map<string, BreakerState>();

/** After three failed calls in a row of one tool, its next call waits until 5 s after the last failure. */
export function withCircuitBreaker(run: ToolRunner, options: BreakerOptions = {}): ToolRunner {
  const clock = options.clock ?? systemClock;
  const states = options.states ?? pageBreakers;
  return async (name, input, meta) => {
    const state = states.get(name);
    if (state && state.failures >= BREAKER_THRESHOLD) {
      await sleepOn(clock, state.lastFailureAt + BREAKER_COOLDOWN_MS - clock.now());
    }
    const output = await answered(run, name, input, meta);
    if (/^error:/i.test(output)) {
      const current = states.get(name) ?? { failures: 0, lastFailureAt: 0 };
      states.set(name, { failures: current.failures + 1, lastFailureAt: clock.now() });
    } else {
      states.delete(name);
    }
    return output;
  };
}

/** A first-come semaphore; a reset lets every waiter through. */
export class ToolSemaphore {
  private running = 0;
  private readonly waiters: Array<() => void> = [];

  constructor(private readonly limit: number) {}

  get inUse(): number {
    return this.running;
  }

  async acquire(): Promise<() => void> {
    if (this.running < this.limit) {
      this.running++;
    } else {
      await new Promise<void>((resolve) => this.waiters.push(resolve));
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.release();
    };
  }

  reset(): void {
    this.running = 0;
    for (const wake of this.waiters.splice(0)) wake();
  }

  private release(): void {
    const next = this.waiters.shift();
    if (next) next();
    else this.running = Math.max(0, this.running - 1);
  }
}

const pageSemaphore = new ToolSemaphore(MAX_CONCURRENT_TOOLS);

/** Calls that may change things take one of six places; read-only calls run at once. */
export function withConcurrencyCap(run: ToolRunner, semaphore: ToolSemaphore = pageSemaphore): ToolRunner {
  return async (name, input, meta) => {
    if (isToolConcurrencySafe(name)) return answered(run, name, input, meta);
    const release = await semaphore.acquire();
    try {
      return await answered(run, name, input, meta);
    } finally {
      release();
    }
  };
}

/** Clears every breaker and frees the semaphore; for a new or reopened conversation. */
export function resetToolCircuitBreakers(): void {
  pageBreakers.clear();
  pageSemaphore.reset();
}

export interface ToolPipelineOptions extends TimeoutOptions, RetryOptions {
  breakers?: Map<string, BreakerState>;
  semaphore?: ToolSemaphore;
}

/**
 * The turn's runner in its wrappers, outermost first: retry, breaker, time-out, cap. Each retry
 * and the breaker's pause stand outside the time-out, so an attempt that timed out can be tried
 * again and a pause is not counted as tool time.
 */
export function buildToolPipeline(base: ToolRunner, options: ToolPipelineOptions): ToolRunner {
  const capped = withConcurrencyCap(base, options.semaphore);
  const timed = withToolTimeout(capped, options);
  const guarded = withCircuitBreaker(timed, { clock: options.clock, states: options.breakers });
  return withToolRetry(guarded, options);
}
