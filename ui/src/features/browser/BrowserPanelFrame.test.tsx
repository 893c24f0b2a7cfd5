import { act, cleanup, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it } from 'vitest';
import { newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { flushPromises, installFakeShellIpc } from '../../test/fakeShellIpc';

// A shell that reports no child web views: the panel fixes frame mode when the module loads.
const framing = new Map<string, boolean>();
const fake = installFakeShellIpc((command, args) => (command === 'browser_can_frame' ? framing.get(String(args.url)) ?? true : null));
const { BrowserPanel } = await import('./BrowserPanel');

afterAll(() => fake.uninstall());
beforeEach(() => {
  fake.calls.length = 0;
});
afterEach(cleanup);

async function showing(url: string) {
  useAppStore.setState({ panes: { p1: { ...newPaneState(), kind: 'browser', browserUrl: url } } });
  render(<BrowserPanel paneId="p1" />);
  await act(flushPromises);
}

describe('BrowserPanel in frame mode', () => {
  it('loads a site that allows framing, without clipboard-read and without a referrer', async () => {
    await showing('https://open.example.test/');
    const frame = screen.getByTitle<HTMLIFrameElement>('Integrated browser');
    expect(frame.src).toBe('https://open.example.test/');
    expect(frame.getAttribute('allow')).toBe('clipboard-write; fullscreen; autoplay');
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(fake.calls.some(({ command }) => command.startsWith('browser_') && command !== 'browser_can_frame')).toBe(false);
  });

  it('shows the notice for a site that refuses framing', async () => {
    framing.set('https://closed.example.test/', false);
    await showing('https://closed.example.test/');
    expect(screen.getByText("This site can't be embedded")).toBeTruthy();
    expect(screen.getByText(/^closed\.example\.test blocks display inside other apps/)).toBeTruthy();
    expect(screen.queryByTitle('Integrated browser')).toBeNull();
  });

  it('shows the notice for an http page, which our own policy would leave blank', async () => {
    await showing('http://plain.example.test/');
    expect(screen.getByText("This site can't be embedded")).toBeTruthy();
    expect(fake.calls.filter(({ command }) => command === 'browser_can_frame')).toEqual([]);
  });
});
