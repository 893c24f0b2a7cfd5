import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { installFakeGuiHostIpc } from '../../test/fakeGuiHostIpc';
import type { UpdateStatus } from '../../types/api';
import { NotificationsBell } from './NotificationsBell';

/** A report of the update service to every listener the bell registered. */
const report = (status: UpdateStatus, text?: string, progress?: number) =>
  act(() => {
    for (const listener of [...(window.__VANTREL_UPDATE_HANDLERS__ ?? [])]) listener(status, text, progress);
  });

const bell = () => screen.getByRole('button', { name: 'Notifications' });
const panel = () => document.querySelector('.notifications-panel') as HTMLElement;
const badge = () => bell().querySelector('.notifications-bell__badge');
const isOpen = () => panel().classList.contains('is-open');
const press = (target: Element) => fireEvent.mouseDown(target);

beforeEach(() => {
  delete (window as Partial<Window>).api;
  delete window.__VANTREL_UPDATE_HANDLERS__;
  delete window.__VANTREL_TRIGGER_UPDATE__;
  installBrowserApiMock();
});
afterEach(() => cleanup());

describe('NotificationsBell', () => {
  it('shows a download with its badge, and drops both when the attempt ends in "none"', () => {
    render(<NotificationsBell />);
    expect(badge()).toBeNull();
    expect(panel().textContent).toContain('No new notifications');
    report('available', '1.2.0');
    expect(badge()).not.toBeNull();
    expect(panel().textContent).toContain('Version 1.2.0 available');
    expect(screen.getByRole('button', { name: 'Downloading 0%', hidden: true })).toBeTruthy();
    report('available', '1.2.0', 62.5);
    expect((panel().querySelector('.notifications-panel__progress-fill') as HTMLElement).style.width).toBe('62.5%');
    expect(screen.getByRole('button', { name: 'Downloading 63%', hidden: true })).toBeTruthy();
    report('none');
    expect(badge()).toBeNull();
    expect(panel().textContent).toContain('No new notifications');
    expect(panel().querySelector('.notifications-panel__install')).toBeNull();
  });

  it('opens below the bell, in the document body, and closes on a press outside only', () => {
    const { container } = render(
      <div>
        <NotificationsBell />
        <p>elsewhere</p>
      </div>,
    );
    vi.spyOn(bell(), 'getBoundingClientRect').mockReturnValue({ bottom: 44, right: window.innerWidth - 24 } as DOMRect);
    expect(container.contains(panel())).toBe(false);
    expect(panel().parentElement).toBe(document.body);

    fireEvent.click(bell());
    expect(isOpen()).toBe(true);
    expect(panel().style.top).toBe('50px');
    expect(panel().style.right).toBe('24px');
    press(panel().querySelector('.notifications-panel__heading')!);
    expect(isOpen()).toBe(true);
    press(bell());
    expect(isOpen()).toBe(true);
    press(screen.getByText('elsewhere'));
    expect(isOpen()).toBe(false);
    // Closed, it keeps its place and takes no input.
    expect(panel().style.top).toBe('50px');
    expect(panel().hasAttribute('inert')).toBe(true);
    expect(document.querySelector('[role="dialog"]')).toBeNull();

    fireEvent.click(bell());
    fireEvent.click(bell());
    expect(isOpen()).toBe(false);
  });

  it('offers "Install now" in the preview and shows the installation under way', () => {
    const installs = vi.spyOn(window.api.app, 'installUpdate').mockImplementation(() => undefined);
    render(<NotificationsBell />);
    report('ready', '1.0.2');
    fireEvent.click(screen.getByRole('button', { name: 'Install now', hidden: true }));
    expect(installs).toHaveBeenCalledTimes(1);
    const button = screen.getByRole('button', { name: 'Installing...', hidden: true }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });

  it('does not offer "Install now" under the GUI host, where nothing would be installed', () => {
    const fake = installFakeGuiHostIpc();
    render(<NotificationsBell />);
    report('ready', '1.0.2');
    expect(panel().textContent).toContain('Version 1.0.2 available');
    expect(panel().querySelector('.notifications-panel__install')).toBeNull();
    fake.uninstall();
  });

  it('shows a failure with its text', () => {
    render(<NotificationsBell />);
    report('error', 'disk full');
    expect(badge()).not.toBeNull();
    expect(screen.getByText('Update failed')).toBeTruthy();
    expect(screen.getByText('disk full').className).toBe('notifications-panel__error');
  });

  it('feeds itself from the development row in a development build', () => {
    const previewTrigger = window.__VANTREL_TRIGGER_UPDATE__;
    render(<NotificationsBell />);
    expect(window.__VANTREL_TRIGGER_UPDATE__).not.toBe(previewTrigger);
    const dev = (label: string) => fireEvent.click(screen.getByRole('button', { name: label, hidden: true }));
    dev('Prog');
    expect(panel().textContent).toContain('Version 1.0.2 available');
    expect(screen.getByRole('button', { name: 'Downloading 45%', hidden: true })).toBeTruthy();
    dev('Ready');
    expect(screen.getByRole('button', { name: 'Install now', hidden: true })).toBeTruthy();
    dev('Clear');
    expect(badge()).toBeNull();
    cleanup();
    // Unmounted, the bell hands the trigger back to the preview surface.
    expect(window.__VANTREL_TRIGGER_UPDATE__).toBe(previewTrigger);
  });
});
