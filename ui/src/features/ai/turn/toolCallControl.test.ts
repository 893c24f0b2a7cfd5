import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToolCallControl, waitForUser, type UserWaitEnd } from './toolCallControl';

/** An approval queue as the panel keeps one: cards by id, each answered through its settle function. */
function cardQueue() {
  const cards = new Map<number, (answer: boolean) => boolean>();
  let nextId = 0;
  let shown = 0;
  return {
    cards,
    get shown() {
      return shown;
    },
    show(settle: (answer: boolean) => boolean) {
      const id = nextId++;
      shown++;
      cards.set(id, settle);
      return () => cards.delete(id);
    },
    /** What a click on the only card does; false when there is no card to click. */
    click(answer: boolean) {
      const [settle] = cards.values();
      return settle ? settle(answer) : false;
    },
  };
}

const refusals: string[] = [];
const refuse = (reason: UserWaitEnd) => {
  refusals.push(reason);
  return false;
};

describe('waitForUser', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    refusals.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('stops the tool clock while the card is open: an approval after 60 s still runs, then the clock goes on', async () => {
    const control = createToolCallControl(15000);
    const queue = cardQueue();
    const approved = waitForUser(control, { show: queue.show, refuse });
    await vi.advanceTimersByTimeAsync(60000);
    expect(queue.click(true)).toBe(true);
    await expect(approved).resolves.toBe(true);
    expect(control.endReason).toBeNull();
    expect(control.waitedForUser).toBe(true);
    expect(queue.cards.size).toBe(0);

    await vi.advanceTimersByTimeAsync(14999);
    expect(control.endReason).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(control.endReason).toBe('timeout');
  });

  it('counts only tool time: the time before and after the wait adds up to the limit', async () => {
    const control = createToolCallControl(10000);
    await vi.advanceTimersByTimeAsync(6000);
    const queue = cardQueue();
    const wait = waitForUser(control, { show: queue.show, refuse });
    await vi.advanceTimersByTimeAsync(120000);
    queue.click(false);
    await expect(wait).resolves.toBe(false);
    await vi.advanceTimersByTimeAsync(3999);
    expect(control.endReason).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(control.endReason).toBe('timeout');
  });

  it('on its limit answers refused, removes the card, and a late click returns false', async () => {
    const queue = cardQueue();
    const wait = waitForUser(createToolCallControl(305000), { show: queue.show, refuse, limitMs: 300000 });
    await vi.advanceTimersByTimeAsync(300000);
    await expect(wait).resolves.toBe(false);
    expect(refusals).toEqual(['timeout']);
    expect(queue.cards.size).toBe(0);
    expect(queue.click(true)).toBe(false);
  });

  it('answers a question given after 60 s with that answer, once, on a card shown once', async () => {
    const questions = new Map<number, (answer: string) => boolean>();
    let shown = 0;
    const control = createToolCallControl(305000);
    const answer = waitForUser(control, {
      show: (settle) => {
        questions.set(shown++, settle);
        return () => questions.clear();
      },
      refuse: () => '(no answer provided — question timed out after 5 minutes)',
      limitMs: 300000,
    });
    await vi.advanceTimersByTimeAsync(60000);
    const [settle] = questions.values();
    expect(settle('staging')).toBe(true);
    expect(settle('production')).toBe(false);
    await expect(answer).resolves.toBe('staging');
    expect(shown).toBe(1);
    expect(questions.size).toBe(0);
  });

  it.each([
    ['the call ends while the card is open', 'call_ended' as const],
    ['the turn is aborted while the card is open', 'aborted' as const],
  ])('%s: the card goes, the answer is refused, a late click runs nothing', async (_name, reason) => {
    const control = createToolCallControl(15000);
    const turn = new AbortController();
    const queue = cardQueue();
    const wait = waitForUser(control, { show: queue.show, refuse, signal: turn.signal });
    if (reason === 'aborted') turn.abort();
    else control.end('timeout');
    await expect(wait).resolves.toBe(false);
    expect(refusals).toEqual([reason]);
    expect(queue.cards.size).toBe(0);
    expect(queue.click(true)).toBe(false);
  });

  it('shows no card for a call that has already timed out, as a runner still going after its time-out would ask', async () => {
    const control = createToolCallControl(1000);
    await vi.advanceTimersByTimeAsync(1000);
    const queue = cardQueue();
    await expect(waitForUser(control, { show: queue.show, refuse })).resolves.toBe(false);
    expect(queue.shown).toBe(0);
    expect(refusals).toEqual(['call_ended']);
  });

  it('keeps the clock stopped while two waits of one call overlap', async () => {
    const control = createToolCallControl(5000);
    const first = cardQueue();
    const second = cardQueue();
    const a = waitForUser(control, { show: first.show, refuse });
    const b = waitForUser(control, { show: second.show, refuse });
    await vi.advanceTimersByTimeAsync(10000);
    first.click(true);
    await a;
    await vi.advanceTimersByTimeAsync(10000);
    expect(control.endReason).toBeNull();
    second.click(true);
    await b;
    await vi.advanceTimersByTimeAsync(5000);
    expect(control.endReason).toBe('timeout');
  });

  it('works without a control, for a runner called outside the pipeline', async () => {
    const queue = cardQueue();
    const wait = waitForUser(undefined, { show: queue.show, refuse });
    queue.click(true);
    await expect(wait).resolves.toBe(true);
  });
});
