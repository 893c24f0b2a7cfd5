import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import { newPaneState } from '../../model/paneRecords';
import { flushPromises, installFakeGuiHostIpc } from '../../test/fakeGuiHostIpc';
import { deliverSharedBrowserUrl, setPaneMirrorSink } from '../../services/paneMirrors';

// The panel fixes its mode when the module loads: the shell and its capability come first.
// How many listeners the navigation event had when each view was created.
const listenersAtCreate: number[] = [];
const fake = installFakeGuiHostIpc((command) => {
  if (command === 'browser_create') listenersAtCreate.push(fake.listenerCount('browser:navigated'));
  return command === 'browser_can_frame' ? true : null;
});
window.__VANTREL_IPC__ = { ...window.__VANTREL_IPC__!, capabilities: { childWebViews: true } };
const { BrowserPanel } = await import('./BrowserPanel');

class NoResizeObserver {
  observe() {}
  disconnect() {}
}

const viewportBox = { left: 40, top: 90, width: 600, height: 400, right: 640, bottom: 490, x: 40, y: 90, toJSON: () => ({}) };

function commandsSince(start: number) {
  return fake.calls.slice(start).map(({ command, args }) => ({ command, ...(args as Record<string, unknown>) }));
}

beforeAll(() => {
  vi.stubGlobal('ResizeObserver', NoResizeObserver);
});

afterAll(() => fake.uninstall());

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return (this.classList.contains('browser-panel__viewport') ? viewportBox : { ...viewportBox, width: 0, height: 0 }) as DOMRect;
  });
  useAppStore.setState({ panes: { p1: { ...newPaneState(), kind: 'browser', browserUrl: 'http://start.test/' } } });
  fake.calls.length = 0;
});

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

async function mounted() {
  render(<BrowserPanel paneId="p1" />);
  await act(flushPromises);
}

describe('BrowserPanel in native mode', () => {
  it('creates the view over the viewport with the pane address once its first report can be heard', async () => {
    listenersAtCreate.length = 0;
    await mounted();
    expect(commandsSince(0)).toContainEqual({ command: 'browser_create', label: 'browser:p1', url: 'http://start.test/', x: 40, y: 90, width: 600, height: 400 });
    expect(listenersAtCreate).toEqual([1]);
    expect(commandsSince(0).some(({ command }) => command === 'browser_navigate')).toBe(false);
  });

  it('takes a reported navigation into the address bar and the store without navigating again', async () => {
    await mounted();
    const start = fake.calls.length;
    act(() => fake.emit('browser:navigated', { label: 'browser:other', url: 'http://other.test/' }));
    act(() => fake.emit('browser:navigated', { label: 'browser:p1', url: 'http://start.test/next' }));
    await act(flushPromises);
    expect(screen.getByLabelText<HTMLInputElement>('Browser URL').value).toBe('http://start.test/next');
    expect(useAppStore.getState().panes.p1.browserUrl).toBe('http://start.test/next');
    expect(screen.getByLabelText<HTMLButtonElement>('Back').disabled).toBe(false);
    expect(commandsSince(start).filter(({ command }) => command === 'browser_navigate')).toEqual([]);
  });

  it('keeps the text being typed when a navigation is reported, and goes where the text says on submit', async () => {
    await mounted();
    const field = screen.getByLabelText<HTMLInputElement>('Browser URL');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'http://typed.te' } });
    // The first page of a new tab is often reported only now.
    act(() => fake.emit('browser:navigated', { label: 'browser:p1', url: 'http://start.test/' }));
    await act(flushPromises);
    expect(field.value).toBe('http://typed.te');
    expect(screen.getByLabelText<HTMLButtonElement>('Back').disabled).toBe(false);
    const start = fake.calls.length;
    fireEvent.change(field, { target: { value: 'http://typed.test/' } });
    fireEvent.click(screen.getByText('Go'));
    await act(flushPromises);
    expect(commandsSince(start)).toContainEqual({ command: 'browser_navigate', label: 'browser:p1', url: 'http://typed.test/' });
    act(() => fake.emit('browser:navigated', { label: 'browser:p1', url: 'http://typed.test/landed' }));
    expect(field.value).toBe('http://typed.test/landed');
  });

  it('shows reported addresses again once the field is left with text in it', async () => {
    await mounted();
    const field = screen.getByLabelText<HTMLInputElement>('Browser URL');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'half typ' } });
    fireEvent.blur(field);
    act(() => fake.emit('browser:navigated', { label: 'browser:p1', url: 'http://start.test/next' }));
    expect(field.value).toBe('http://start.test/next');
    expect(useAppStore.getState().panes.p1.browserUrl).toBe('http://start.test/next');
  });

  it('navigates to a submitted address, over HTTPS when it has no scheme', async () => {
    await mounted();
    const start = fake.calls.length;
    fireEvent.change(screen.getByLabelText('Browser URL'), { target: { value: 'example.test/page' } });
    fireEvent.click(screen.getByText('Go'));
    await act(flushPromises);
    expect(commandsSince(start)).toContainEqual({ command: 'browser_navigate', label: 'browser:p1', url: 'https://example.test/page' });
    expect(screen.getByLabelText('Stop').textContent).toBe('×');
  });

  it('hides the view while a dialog is open and puts it back in place after', async () => {
    await mounted();
    let start = fake.calls.length;
    const dialog = document.createElement('div');
    dialog.className = 'modal-overlay';
    document.body.appendChild(dialog);
    await act(flushPromises);
    expect(commandsSince(start)).toEqual([{ command: 'browser_show', label: 'browser:p1', visible: false }]);
    start = fake.calls.length;
    dialog.remove();
    await act(flushPromises);
    expect(commandsSince(start)).toEqual([
      { command: 'browser_set_bounds', label: 'browser:p1', x: 40, y: 90, width: 600, height: 400 },
      { command: 'browser_show', label: 'browser:p1', visible: true },
    ]);
  });

  it('parks the view on a press on a tab and restores it on release', async () => {
    await mounted();
    const tab = document.createElement('div');
    tab.className = 'workspace-tab';
    document.body.appendChild(tab);
    await act(flushPromises);
    let start = fake.calls.length;
    fireEvent.pointerDown(tab);
    expect(commandsSince(start)).toEqual([
      { command: 'browser_set_bounds', label: 'browser:p1', x: -100000, y: -100000, width: 1200, height: 800 },
      { command: 'browser_show', label: 'browser:p1', visible: false },
    ]);
    start = fake.calls.length;
    fireEvent.pointerUp(tab);
    expect(commandsSince(start).map(({ command }) => command)).toEqual(['browser_set_bounds', 'browser_show']);
  });

  it('hides the view at unmount and closes it when the pane goes', async () => {
    await mounted();
    cleanup();
    let start = fake.calls.length;
    expect(commandsSince(0).at(-1)).toEqual({ command: 'browser_show', label: 'browser:p1', visible: false });
    act(() => useAppStore.setState({ panes: {} }));
    expect(commandsSince(start)).toContainEqual({ command: 'browser_close', label: 'browser:p1' });
    start = fake.calls.length;
    act(() => useAppStore.setState({ panes: {} }));
    expect(commandsSince(start)).toEqual([]);
  });

  it('publishes the addresses it settles on for a shared session, and follows a shared one without sending it back', async () => {
    const published: string[] = [];
    setPaneMirrorSink({ sftpListed: () => undefined, browserSettled: (paneId, url) => published.push(`${paneId} ${url}`) });
    try {
      await mounted();
      act(() => fake.emit('browser:navigated', { label: 'browser:p1', url: 'http://start.test/next' }));
      await act(flushPromises);
      act(() => deliverSharedBrowserUrl('p1', 'https://example.org/shared'));
      act(() => deliverSharedBrowserUrl('p2', 'https://example.org/elsewhere'));
      await act(flushPromises);
      expect(screen.getByLabelText<HTMLInputElement>('Browser URL').value).toBe('https://example.org/shared');
      expect(useAppStore.getState().panes.p1.browserUrl).toBe('https://example.org/shared');
      expect(published).toEqual(['p1 http://start.test/', 'p1 http://start.test/next']);
    } finally {
      setPaneMirrorSink(null);
    }
  });
});
