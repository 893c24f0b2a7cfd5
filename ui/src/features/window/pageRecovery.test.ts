import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { dismissToast, useUiFeedback } from '../../lib/uiFeedback';
import { announcePageRecovery, pageRecoveryNotice } from './pageRecovery';

describe('pageRecoveryNotice', () => {
  it.each([
    ['?recovered=crashed', /^The window stopped unexpectedly and was loaded again\./],
    ['?recovered=memory', /^The window ran out of memory and was loaded again\./],
    ['?tab=1&recovered=crashed', /stopped unexpectedly/],
    ['', null],
    ['?recovered=', null],
    ['?recovered=toString', null],
  ])('reads %j', (search, notice) => {
    const found = pageRecoveryNotice(search);
    if (notice === null) expect(found).toBeNull();
    else expect(found).toMatch(notice);
  });
});

describe('announcePageRecovery', () => {
  afterEach(() => window.history.replaceState(null, '', '/'));

  it('shows the notice until dismissed and drops the reason from the address, keeping the rest', () => {
    window.history.replaceState(null, '', '/index.html?recovered=crashed&keep=1#here');
    const { result } = renderHook(() => useUiFeedback());
    act(() => announcePageRecovery());
    const toast = result.current.toasts.at(-1);
    expect(toast).toMatchObject({ tone: 'warning', duration: 0 });
    expect(toast?.message).toMatch(/sessions were closed/);
    expect(`${window.location.pathname}${window.location.search}${window.location.hash}`).toBe('/index.html?keep=1#here');
    act(() => dismissToast(toast?.id ?? ''));
  });

  it('says nothing on a normal start', () => {
    window.history.replaceState(null, '', '/index.html');
    const { result } = renderHook(() => useUiFeedback());
    act(() => announcePageRecovery());
    expect(result.current.toasts).toEqual([]);
  });
});
