import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { UiFeedbackRoot } from '../../components/UiFeedbackRoot';
import type { UpdateStatus } from '../../types/api';
import { UpdateCheckCard } from './UpdateCheckCard';

const button = () => screen.getByRole('button') as HTMLButtonElement;
const status = (value: UpdateStatus) => act(() => window.__VANTREL_TRIGGER_UPDATE__?.(value));
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

let checks: ReturnType<typeof vi.fn<() => Promise<void>>>;

beforeEach(() => {
  vi.useFakeTimers();
  delete (window as Partial<Window>).api;
  delete window.__VANTREL_UPDATE_HANDLERS__;
  installBrowserApiMock();
  checks = vi.fn<() => Promise<void>>(() => Promise.resolve());
  window.api.app.checkForUpdates = checks;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Renders the card and presses "Check now". */
function pressed() {
  render(<UpdateCheckCard />);
  fireEvent.click(button());
}

describe('UpdateCheckCard', () => {
  it('sends one check for two quick presses and stays disabled while checking', () => {
    render(<UpdateCheckCard />);
    expect(button().textContent).toBe('Check now');
    fireEvent.click(button());
    fireEvent.click(button());
    expect(checks).toHaveBeenCalledTimes(1);
    expect(button().textContent).toBe('Checking…');
    expect(button().disabled).toBe(true);
  });

  it.each<[UpdateStatus, string]>([
    ['up-to-date', 'Up to date'],
    ['available', 'Downloading…'],
  ])('shows "%s" for 3000 ms, then "Check now"', (report, label) => {
    pressed();
    status(report);
    expect(button().textContent).toBe(label);
    expect(button().disabled).toBe(true);
    wait(2999);
    expect(button().textContent).toBe(label);
    wait(1);
    expect(button().textContent).toBe('Check now');
    expect(button().disabled).toBe(false);
  });

  it('returns at once on "none"', () => {
    pressed();
    status('available');
    status('none');
    expect(button().textContent).toBe('Check now');
    // The cancelled timer does not fire later.
    expect(vi.getTimerCount()).toBe(0);
  });

  it('restarts the 3000 ms with every report, as download progress arrives', () => {
    pressed();
    status('available');
    wait(2000);
    status('available');
    wait(2999);
    expect(button().textContent).toBe('Downloading…');
    wait(1);
    expect(button().textContent).toBe('Check now');
  });

  it('shows "Check failed" for 3000 ms and a toast with the reason when the check could not be made', async () => {
    checks.mockImplementation(() => Promise.reject(new Error('Could not resolve host: updates.invalid')));
    render(<UiFeedbackRoot />);
    render(<UpdateCheckCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    // The service reports "none" before it rejects.
    status('none');
    await act(async () => undefined);
    const card = () => screen.getByRole('button', { name: /Check/ }) as HTMLButtonElement;
    expect(card().textContent).toBe('Check failed');
    expect(card().disabled).toBe(true);
    const toast = screen.getByText('Could not check for updates: Could not resolve host: updates.invalid').closest('.ui-toast');
    expect(toast?.className).toBe('ui-toast ui-toast--error');
    wait(3000);
    expect(card().textContent).toBe('Check now');
    wait(500);
  });

  it('leaves its state alone on "ready" and "error"', () => {
    pressed();
    status('ready');
    status('error');
    expect(button().textContent).toBe('Checking…');
  });

  it('stops listening and cancels its timer when it unmounts', () => {
    pressed();
    status('up-to-date');
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
    expect(window.__VANTREL_UPDATE_HANDLERS__?.size).toBe(0);
  });

  it('names the running version when it is known', async () => {
    window.api.util.getAppVersion = async () => '1.1.2';
    render(<UpdateCheckCard />);
    await act(async () => undefined);
    expect(screen.getByText(/^Current version: 1\.1\.2\. Manual check for new builds\./)).toBeTruthy();
  });
});
