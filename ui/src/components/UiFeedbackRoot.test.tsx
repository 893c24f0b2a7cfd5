import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pushToast, requestConfirm } from '../lib/uiFeedback';
import { UiFeedbackRoot } from './UiFeedbackRoot';

describe('UiFeedbackRoot', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(<UiFeedbackRoot />);
  });

  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows an info toast for 3500 ms by default', () => {
    act(() => void pushToast('Saved'));
    const toast = screen.getByText('Saved').closest('.ui-toast');
    expect(toast?.className).toBe('ui-toast ui-toast--info');
    act(() => vi.advanceTimersByTime(3499));
    expect(screen.queryByText('Saved')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Saved')).toBeNull();
  });

  it('keeps a toast of duration 0 until Dismiss is pressed', () => {
    act(() => void pushToast('Plugins: 1 failed', { tone: 'error', duration: 0 }));
    act(() => vi.advanceTimersByTime(60_000));
    const toast = screen.getByRole('alert');
    expect(toast.textContent).toContain('Plugins: 1 failed');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the newest confirmation first, then the older one', async () => {
    let first: Promise<boolean> = Promise.resolve(false);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = requestConfirm({ title: 'Close workspace?' });
      second = requestConfirm({ title: 'Delete host?', destructive: true, confirmLabel: 'Delete' });
    });
    expect(screen.getByRole('alertdialog').textContent).toContain('Delete host?');
    expect(screen.getAllByRole('alertdialog')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(second).resolves.toBe(false);
    expect(screen.getByRole('alertdialog').textContent).toContain('Close workspace?');
    fireEvent.keyDown(document, { key: 'Enter' });
    await expect(first).resolves.toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    ['Enter on the focused confirm button confirms', 'Enter', 'Delete', true],
    ['Escape cancels', 'Escape', 'Delete', false],
    ['Enter with the focus on Cancel cancels a destructive request', 'Enter', 'Cancel', false],
  ])('%s', async (_case, key, focusName, expected) => {
    let answer: Promise<boolean> = Promise.resolve(!expected);
    act(() => {
      answer = requestConfirm({ title: 'Delete host?', body: 'web-1 goes away.', destructive: true, confirmLabel: 'Delete' });
    });
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.className).toBe('ui-confirm ui-confirm--destructive');
    expect(document.activeElement?.textContent).toBe('Delete');
    screen.getByRole('button', { name: focusName }).focus();
    fireEvent.keyDown(document.activeElement ?? document, { key });
    await expect(answer).resolves.toBe(expected);
  });

  it('cancels on a click of the overlay, not of the dialog', async () => {
    let answer: Promise<boolean> = Promise.resolve(true);
    act(() => {
      answer = requestConfirm({ title: 'Sure?' });
    });
    fireEvent.click(screen.getByRole('alertdialog'));
    expect(screen.queryByRole('alertdialog')).not.toBeNull();
    fireEvent.click(document.querySelector('.ui-confirm-overlay') as Element);
    await expect(answer).resolves.toBe(false);
  });
});
