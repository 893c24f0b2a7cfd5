import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VantrelApi } from '../types/api';
import { AppErrorBoundary } from './AppErrorBoundary';

function Thrower({ value }: { value: unknown }): never {
  throw value;
}

describe('AppErrorBoundary', () => {
  const logError = vi.fn();
  const writeText = vi.fn(async () => true);

  beforeEach(() => {
    logError.mockReset();
    writeText.mockClear();
    window.api = { log: { error: logError, debug: vi.fn(), info: vi.fn() }, clipboard: { writeText } } as unknown as VantrelApi;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each([
    ['an error keeps its trimmed message', new Error('  pane tree broken  '), 'pane tree broken'],
    ['a text with blanks around a word gives the word', '  oops ', 'oops'],
    ['an empty text', '', 'Unknown renderer error'],
    ['an error with a blank message', new Error('   '), 'Unknown renderer error'],
    ['a non-text value', 42, 'Unknown renderer error'],
  ])('%s', (_case, thrown, message) => {
    render(
      <AppErrorBoundary>
        <Thrower value={thrown} />
      </AppErrorBoundary>,
    );
    expect(screen.getByText('Something broke')).toBeDefined();
    expect(document.querySelector('.empty-workspace__hint')?.textContent).toBe(message);
    expect(logError).toHaveBeenCalledWith('App render failure', expect.any(String));
    expect(JSON.parse(logError.mock.calls[0][1] as string)).toMatchObject({ message, componentStack: expect.any(String) });
  });

  it('copies the report and says so for 1500 ms', async () => {
    vi.useFakeTimers();
    const error = new Error('boom');
    render(
      <AppErrorBoundary>
        <Thrower value={error} />
      </AppErrorBoundary>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy Error' }));
    });
    expect(writeText).toHaveBeenCalledWith(`message: boom\n\nstack:\n${error.stack}`);
    expect(screen.getByRole('button').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.getByRole('button').textContent).toBe('Copy Error');
  });

  it('copies the message alone when the value has no stack', async () => {
    render(
      <AppErrorBoundary>
        <Thrower value="plain" />
      </AppErrorBoundary>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy Error' }));
    });
    expect(writeText).toHaveBeenCalledWith('message: plain');
  });
});
