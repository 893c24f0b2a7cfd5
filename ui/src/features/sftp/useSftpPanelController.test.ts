import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pluginEvents } from '../../services/pluginEvents';
import { useAppStore } from '../../store/useAppStore';
import { deferredTransport as plainDeferredTransport, dir, file, names, type ListReply } from './deferredTransport';
import type { SftpTransport } from './sftpTransport';
import { useSftpPanelController } from './useSftpPanelController';

// The store's transport, answered inside act() so that React renders what followed.
function deferredTransport(id: string) {
  const t = plainDeferredTransport(id);
  return { ...t, answer: (path: string, reply: ListReply) => act(() => t.answer(path, reply)) };
}

const PANE = 'pane-1';

function mount(transport: SftpTransport, initialPath?: string) {
  return renderHook((props: { transport: SftpTransport }) => useSftpPanelController({ paneId: PANE, sessionId: props.transport.id, transport: props.transport, initialPath }), {
    initialProps: { transport },
  });
}

describe('useSftpPanelController', () => {
  beforeEach(() => {
    useAppStore.setState({ tabOrder: [PANE] });
    useAppStore.getState().setPane(PANE, { kind: 'sftp', hostId: 'h1', sessionId: 's1', status: 'connected', workspacePath: '/srv' });
  });
  afterEach(() => {
    pluginEvents.clearPluginHandlers();
    vi.restoreAllMocks();
  });

  it('starts in the pane\'s folder, announces the listing, and keeps the folder in the pane; a throwing handler changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const listed = vi.fn();
    pluginEvents.on('sftp:directory_listed', () => {
      throw new Error('plugin bug');
    });
    pluginEvents.on('sftp:directory_listed', listed);
    const t = deferredTransport('s1');
    const { result } = mount(t.transport);
    await t.answer('/srv', { files: [file('b'), dir('a')] });
    expect(names(result.current.items)).toEqual(['a', 'b']);
    expect(listed).toHaveBeenCalledWith({ files: result.current.items, hostId: 'h1', sessionId: 's1', path: '/srv' });

    act(() => void result.current.loadList('/srv/a'));
    await t.answer('/srv/a', { files: [] });
    expect(result.current.currentPath).toBe('/srv/a');
    expect(useAppStore.getState().panes[PANE]?.workspacePath).toBe('/srv/a');
  });

  it('drops a listing of the old session that arrives after a reconnect', async () => {
    const old = deferredTransport('s1');
    const { result, rerender } = mount(old.transport, '/');
    act(() => void result.current.loadList('/slow'));
    const fresh = deferredTransport('s2');
    rerender({ transport: fresh.transport });
    await fresh.answer('/', { files: [file('new-session')] });
    await old.answer('/', { files: [file('old-start')] });
    await old.answer('/slow', { files: [file('old-slow')] });
    expect(names(result.current.items)).toEqual(['new-session']);
    expect(result.current.currentPath).toBe('/');
  });
});
