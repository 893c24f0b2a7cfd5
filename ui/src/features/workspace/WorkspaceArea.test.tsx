import { act, cleanup, render, screen } from '@testing-library/react';
import { lazy, useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { AppRegistryContext, useAppRegistry } from '../../components/appRegistry';
import type { PaneBodyProps } from '../../types/regions';
import { installBrowserApiMock } from '../../browserApiMock';
import { HOME_PANE_ID, newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { WorkspaceArea } from './WorkspaceArea';
import { detachPaneFromWorkspace, movePaneByDrag } from './workspaceCommands';

let mounts = 0;
function CountingBody({ paneId }: PaneBodyProps) {
  useEffect(() => {
    mounts += 1;
  }, []);
  return <div data-testid={`body-${paneId}`}>live {paneId}</div>;
}
const lazyCountingBody = lazy(async () => ({ default: CountingBody }));

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  installBrowserApiMock();
});

afterEach(() => cleanup());

describe('WorkspaceArea', () => {
  it('mounts a pane once: splitting, detaching and switching tabs only move it', async () => {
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
      const registry = { ...useAppRegistry(), paneBodies: { terminal: lazyCountingBody } };
      return <AppRegistryContext.Provider value={registry}><WorkspaceArea tabOrder={s.tabOrder} layout={s.workspaceLayout} effectiveFocus={s.focusedPaneId} onRequestNewTab={() => undefined} /></AppRegistryContext.Provider>;
    };
    render(<Area />);
    const bodyA = await screen.findByTestId('body-a');
    await screen.findByTestId('body-b');
    expect(mounts).toBe(2);

    act(() => void movePaneByDrag('b', 'a', 'right'));
    expect(document.querySelector('.workspace-split--row')).not.toBeNull();
    expect(document.querySelector('.workspace-layer.is-active')?.contains(bodyA)).toBe(true);
    act(() => detachPaneFromWorkspace('b'));
    act(() => useAppStore.getState().setFocusedPane(HOME_PANE_ID));
    act(() => useAppStore.getState().setFocusedPane('a'));

    expect(screen.getByTestId('body-a')).toBe(bodyA);
    expect(mounts).toBe(2);
  });
});
