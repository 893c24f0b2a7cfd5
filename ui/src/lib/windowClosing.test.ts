import { afterEach, describe, expect, it, vi } from 'vitest';
import { announceWindowClosing, WINDOW_CLOSING_EVENT, type WindowClosingDetail } from './windowClosing';

function listen(events: EventTarget, work: () => Promise<unknown>) {
  events.addEventListener(WINDOW_CLOSING_EVENT, (event) => (event as CustomEvent<WindowClosingDetail>).detail.waitFor(work()));
}

describe('announceWindowClosing', () => {
  afterEach(() => vi.useRealTimers());

  it('waits for the work every listener hands back, and a failed one does not stop it', async () => {
    const events = new EventTarget();
    const done: string[] = [];
    listen(events, async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      done.push('push');
    });
    listen(events, () => Promise.reject(new Error('service unreachable')));
    await announceWindowClosing(5000, events);
    expect(done).toEqual(['push']);
  });

  it('closes after its limit when the work never ends, and at once when there is none', async () => {
    vi.useFakeTimers();
    const events = new EventTarget();
    let closed = false;
    void announceWindowClosing(5000, events).then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(closed).toBe(true);

    closed = false;
    listen(events, () => new Promise(() => undefined));
    void announceWindowClosing(5000, events).then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(4999);
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);
  });
});
