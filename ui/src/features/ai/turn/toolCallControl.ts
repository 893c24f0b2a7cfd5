// One tool call's time-out clock, which stops while the call waits for the user, and the end of
// the call that every open card or question of it follows.
import type { ToolCallControl } from '../../../types/aiConversation';
import { systemClock, type Clock } from './clock';

export type ToolCallEnd = 'timeout' | 'aborted';

export interface ToolCallClockControl extends ToolCallControl {
  /** Resolves when the clock has run out of tool time. */
  readonly expired: Promise<void>;
  /** Ends the call: the clock stops and `ended` fires, closing what waits for the user. */
  end(reason: ToolCallEnd): void;
  /** Stops the clock of a call that has its answer. */
  done(): void;
  readonly endReason: ToolCallEnd | null;
}

export function createToolCallControl(timeoutMs: number, clock: Clock = systemClock, onUserWait?: () => void): ToolCallClockControl {
  const ended = new AbortController();
  let endReason: ToolCallEnd | null = null;
  let waitedForUser = false;
  let holds = 0;
  let answered = false;
  let remaining = timeoutMs;
  let startedAt = clock.now();
  let cancelTimer: (() => void) | null = null;
  let expire!: () => void;
  const expired = new Promise<void>((resolve) => (expire = resolve));

  const run = () => {
    if (answered || endReason !== null) return;
    startedAt = clock.now();
    cancelTimer = clock.schedule(() => {
      cancelTimer = null;
      control.end('timeout');
      expire();
    }, Math.max(0, remaining));
  };
  const stop = () => {
    cancelTimer?.();
    cancelTimer = null;
    remaining -= clock.now() - startedAt;
  };

  const control: ToolCallClockControl = {
    expired,
    ended: ended.signal,
    get endReason() {
      return endReason;
    },
    get waitedForUser() {
      return waitedForUser;
    },
    noteUserWait() {
      waitedForUser = true;
      onUserWait?.();
    },
    holdClock() {
      if (holds++ === 0 && endReason === null) stop();
      let released = false;
      return () => {
        if (released) return;
        released = true;
        if (--holds === 0) run();
      };
    },
    done() {
      cancelTimer?.();
      cancelTimer = null;
      answered = true;
    },
    end(reason) {
      if (endReason !== null) return;
      endReason = reason;
      cancelTimer?.();
      cancelTimer = null;
      ended.abort(reason);
    },
  };
  run();
  return control;
}

export type UserWaitEnd = 'timeout' | 'aborted' | 'call_ended';

export interface UserWaitRequest<T> {
  /**
   * Shows the approval card or question. `settle` answers it and returns false when the wait has
   * already ended (a late click); the returned function removes the card or question.
   */
  show(settle: (answer: T) => boolean): () => void;
  /** The answer when the wait ends without the user. */
  refuse(reason: UserWaitEnd): T;
  /** The longest the user is waited for; approvals wait until answered or stopped. */
  limitMs?: number;
  /** The turn's abort. */
  signal?: AbortSignal;
  clock?: Clock;
}

/**
 * The one way a tool waits for the user. The call's tool clock stops meanwhile; when the wait
 * ends by its limit, the turn's abort or the call's own end, the card is removed and answered
 * as refused, so a late answer runs nothing.
 */
export function waitForUser<T>(control: ToolCallControl | undefined, request: UserWaitRequest<T>): Promise<T> {
  if (request.signal?.aborted) return Promise.resolve(request.refuse('aborted'));
  if (control?.ended.aborted) return Promise.resolve(request.refuse('call_ended'));
  control?.noteUserWait();
  const release = control?.holdClock();
  const clock = request.clock ?? systemClock;

  return new Promise<T>((resolve) => {
    let settled = false;
    let removeCard: (() => void) | null = null;
    let cancelLimit: (() => void) | null = null;
    const onAbort = () => finish(request.refuse('aborted'));
    const onCallEnd = () => finish(request.refuse('call_ended'));

    function finish(answer: T): boolean {
      if (settled) return false;
      settled = true;
      cancelLimit?.();
      request.signal?.removeEventListener('abort', onAbort);
      control?.ended.removeEventListener('abort', onCallEnd);
      removeCard?.();
      release?.();
      resolve(answer);
      return true;
    }

    const remove = request.show(finish);
    if (settled) {
      remove();
      return;
    }
    removeCard = remove;
    if (request.limitMs !== undefined) cancelLimit = clock.schedule(() => finish(request.refuse('timeout')), request.limitMs);
    request.signal?.addEventListener('abort', onAbort, { once: true });
    control?.ended.addEventListener('abort', onCallEnd, { once: true });
  });
}
