import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { paneBodies, type PaneBodyProps } from '../../app/regions';
import { installBrowserApiMock } from '../../browserApiMock';
import { HOME_PANE_ID, newPaneState } from '../../store/paneRecords';
import { initialAppState, useAppStore } from '../../store/useAppStore';

let mounts = 0;
function CountingBody({ paneId }: PaneBodyProps) {
  useEffect(() => {
    mounts += 1;
  }, []);
  return <div data-testid={`body-${paneId}`}>live {paneId}</div>;
}

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  installBrowserApiMock();
  paneBodies.terminal = async () => ({ default: CountingBody });
});

afterEach(() => cleanup());

describe('WorkspaceArea', () => {
  it('mounts a pane once: splitting, detaching and switching tabs only move it', async () => {
    // Loaded after the body is registered: the pane bodies are read when the module loads.
    const { WorkspaceArea } = await import('./WorkspaceArea');
    const connected = { ...newPaneState(), hostId: null, sessionId: 's', status: 'connected' as const };
    useAppStore.setState({
      ...initialAppState(),
      tabOrder: [HOME_PANE_ID, 'a', 'b'],
      panes: { ...initialAppState().panes, a: connected, b: { ...connected, sessionId: 't' } },
      focusedPaneId: 'a',
      workspaceLayout: { type: 'leaf', paneId: 'a' },
    });
    const Area = () => {
      const s = useAppStore();
      return <WorkspaceArea tabOrder={s.tabOrder} layout={s.workspaceLayout} effectiveFocus={s.focusedPaneId} onRequestNewTab={() => undefined} />;
    };
    render(<Area />);
    const bodyA = await screen.findByTestId('body-a');
    await screen.findByTestId('body-b');
    expect(mounts).toBe(2);

    act(() => void useAppStore.getState().movePaneByDrag('b', 'a', 'right'));
    expect(document.querySelector('.workspace-split--row')).not.toBeNull();
    expect(document.querySelector('.workspace-layer.is-active')?.contains(bodyA)).toBe(true);
    act(() => useAppStore.getState().detachPaneFromWorkspace('b'));
    act(() => useAppStore.getState().setFocusedPane(HOME_PANE_ID));
    act(() => useAppStore.getState().setFocusedPane('a'));

    expect(screen.getByTestId('body-a')).toBe(bodyA);
    expect(mounts).toBe(2);
  });
});
