import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoPushScheduler, PUSH_DELAY_MS } from './autoPush';

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe('AutoPushScheduler', () => {
  let pushes: number;
  let pushGate: ReturnType<typeof deferred> | null;
  let scheduler: AutoPushScheduler;

  beforeEach(() => {
    vi.useFakeTimers();
    pushes = 0;
    pushGate = null;
    scheduler = new AutoPushScheduler({
      isSignedIn: async () => true,
      push: async () => {
        pushes += 1;
        await pushGate?.promise;
      },
    });
  });
  afterEach(() => {
    scheduler.stop();
    vi.useRealTimers();
  });

  it('gives ten writes in three seconds one push, 3500 ms after the last', async () => {
    scheduler.markInitialPullDone();
    for (let i = 0; i < 10; i += 1) {
      scheduler.changed();
      await vi.advanceTimersByTimeAsync(300);
    }
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS - 301);
    expect(pushes).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(pushes).toBe(1);
    await vi.advanceTimersByTimeAsync(10 * PUSH_DELAY_MS);
    expect(pushes).toBe(1);
  });

  it('holds a change made during the first pull until that pull has finished', async () => {
    scheduler.changed();
    await vi.advanceTimersByTimeAsync(3 * PUSH_DELAY_MS);
    expect(pushes).toBe(0);
    scheduler.markInitialPullDone();
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(pushes).toBe(1);
  });

  it('follows a push with one more when a change came due while it was in flight', async () => {
    scheduler.markInitialPullDone();
    pushGate = deferred();
    scheduler.changed();
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(pushes).toBe(1);
    scheduler.changed();
    scheduler.changed();
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(pushes).toBe(1);
    const first = pushGate;
    pushGate = null;
    first.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(pushes).toBe(2);
    await vi.advanceTimersByTimeAsync(10 * PUSH_DELAY_MS);
    expect(pushes).toBe(2);
  });

  it('pushes nothing while signed out, and nothing after it stopped', async () => {
    const signedOut = new AutoPushScheduler({ isSignedIn: async () => false, push: async () => void (pushes += 1) });
    signedOut.markInitialPullDone();
    signedOut.changed();
    scheduler.markInitialPullDone();
    scheduler.changed();
    scheduler.stop();
    await vi.advanceTimersByTimeAsync(2 * PUSH_DELAY_MS);
    expect(pushes).toBe(0);
  });

  describe('flush, as the window closes', () => {
    it('pushes a waiting change at once, and nothing when nothing waits', async () => {
      scheduler.markInitialPullDone();
      await scheduler.flush();
      expect(pushes).toBe(0);
      scheduler.changed();
      await vi.advanceTimersByTimeAsync(100);
      await scheduler.flush();
      expect(pushes).toBe(1);
      await vi.advanceTimersByTimeAsync(10 * PUSH_DELAY_MS);
      expect(pushes).toBe(1);
    });

    it('waits for the push in flight and the one more that a change during it owes', async () => {
      scheduler.markInitialPullDone();
      pushGate = deferred();
      scheduler.changed();
      await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
      scheduler.changed();
      let flushed = false;
      const flushing = scheduler.flush().then(() => (flushed = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(flushed).toBe(false);
      const first = pushGate;
      pushGate = null;
      first.resolve();
      await flushing;
      expect(pushes).toBe(2);
    });

    it('pushes nothing before the first pull has finished', async () => {
      scheduler.changed();
      await scheduler.flush();
      expect(pushes).toBe(0);
    });
  });
});
