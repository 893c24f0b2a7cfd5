import { useCallback, useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { ContextMenu } from '../../components/ContextMenu';
import { useAppStore } from '../../store/useAppStore';
import { ScrollToBottomButton } from './ScrollToBottomButton';
import type { PaneConnection } from './terminalReconnect';
import { terminalBackgroundStyle } from './terminalThemeHelpers';
import { ShellTerminal } from './shellTerminal';

export interface TerminalPanelProps {
  paneId: string;
  /** The workspace's `connectPaneToHost` and `disconnectPaneSession`, used by auto-reconnect. */
  connection: PaneConnection;
}

interface TerminalSessionViewProps extends TerminalPanelProps {
  sessionId: string;
  isConnected: boolean;
  isPaneFocused: boolean;
}

function TerminalSessionView({ paneId, sessionId, isConnected, isPaneFocused, connection }: TerminalSessionViewProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const shellRef = useRef<ShellTerminal | null>(null);
  const prefs = useAppStore((s) => s.terminalPrefs);
  const [atBottom, setAtBottom] = useState(true);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);

  useEffect(() => {
    const shell = new ShellTerminal(containerRef.current!, paneId, sessionId, connection, { onAtBottomChange: setAtBottom });
    shellRef.current = shell;
    return () => {
      shellRef.current = null;
      shell.dispose();
    };
  }, [paneId, sessionId, connection]);

  useEffect(() => {
    shellRef.current?.connectionChanged(isConnected, useAppStore.getState().focusedPaneId === paneId);
  }, [isConnected, paneId]);

  useEffect(() => {
    shellRef.current?.view.paneFocused(isPaneFocused);
  }, [isPaneFocused]);

  useEffect(() => {
    shellRef.current?.view.applyPreferences(prefs);
  }, [prefs]);

  const closeMenu = useCallback(() => setMenu(null), []);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!(event.target as Element).closest?.('.workspace-tab-context-menu')) setMenu(null);
    if (event.button === 0) shellRef.current?.view.focus();
  };

  const onContextMenu = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    const view = shellRef.current?.view;
    view?.focus();
    if (useAppStore.getState().terminalPrefs.rightClickPaste) {
      void view?.paste();
      return;
    }
    setMenu({ x: event.clientX, y: event.clientY });
  };

  const className = `terminal-panel-host${prefs.antialiasText ? '' : ' terminal-panel-host--no-aa'}`;
  return (
    <div
      ref={containerRef}
      className={className}
      style={{ ...terminalBackgroundStyle(prefs), position: 'relative' }}
      role="application"
      aria-label="Terminal"
      data-session-id={sessionId}
      onPointerDown={onPointerDown}
      onContextMenu={onContextMenu}
    >
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label="Terminal actions"
          items={[
            { label: 'Copy', act: () => shellRef.current?.view.copySelection() },
            { label: 'Paste', act: () => void shellRef.current?.view.paste() },
            { label: 'Select all', act: () => shellRef.current?.view.selectAll() },
          ]}
          onClose={closeMenu}
        />
      )}
      {!atBottom && <ScrollToBottomButton onClick={() => shellRef.current?.view.scrollToBottom()} />}
    </div>
  );
}

/** The terminal of one pane: its shell session's screen, keys and reconnects. */
export function TerminalPanel({ paneId, connection }: TerminalPanelProps) {
  const sessionId = useAppStore((s) => s.panes[paneId]?.sessionId ?? null);
  const isConnected = useAppStore((s) => s.panes[paneId]?.status === 'connected');
  const isPaneFocused = useAppStore((s) => s.focusedPaneId === paneId);
  if (!sessionId) return null;
  return (
    <TerminalSessionView
      key={sessionId}
      paneId={paneId}
      sessionId={sessionId}
      isConnected={isConnected}
      isPaneFocused={isPaneFocused}
      connection={connection}
    />
  );
}

export default TerminalPanel;
