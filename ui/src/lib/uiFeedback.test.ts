import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// A fresh module: the id counter belongs to the page and starts with it.
async function freshFeedback() {
  vi.resetModules();
  return import('./uiFeedback');
}

describe('feedback ids', () => {
  afterEach(() => vi.useRealTimers());

  it('number toasts and confirmations with one counter that starts at 1', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const time = (1_700_000_000_000).toString(36);
    const feedback = await freshFeedback();
    const { result } = renderHook(() => feedback.useUiFeedback());

    act(() => {
      feedback.pushToast('Saved');
      void feedback.requestConfirm({ title: 'Close tab?' });
      feedback.pushToast('Copied', { duration: 0 });
    });
    expect(result.current.toasts.map((t) => t.id)).toEqual([`t-${time}-1`, `t-${time}-3`]);
    expect(result.current.confirms.map((c) => c.id)).toEqual([`c-${time}-2`]);
  });

  it('resolves the confirmation of the given id only; unknown ids change nothing', async () => {
    const feedback = await freshFeedback();
    const { result } = renderHook(() => feedback.useUiFeedback());
    let first: Promise<boolean> = Promise.resolve(false);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = feedback.requestConfirm({ title: 'One' });
      second = feedback.requestConfirm({ title: 'Two' });
    });
    const before = result.current;
    act(() => {
      feedback.resolveConfirm('c-unknown-9', true);
      feedback.dismissToast('t-unknown-9');
    });
    expect(result.current).toBe(before);
    act(() => feedback.resolveConfirm(before.confirms[1].id, true));
    await expect(second).resolves.toBe(true);
    expect(result.current.confirms.map((c) => c.title)).toEqual(['One']);
    act(() => feedback.resolveConfirm(before.confirms[0].id, false));
    await expect(first).resolves.toBe(false);
  });
});
