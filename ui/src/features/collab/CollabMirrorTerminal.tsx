import { useEffect, useLayoutEffect, useRef } from 'react';
import { DEFAULT_TERMINAL_PREFS, type TerminalPreferences } from '../../model/terminalPreferences';
import { TerminalView } from '../terminal';
import { relaySource } from './relaySource';
import { useCollabStore } from './useCollabStore';

const MIRROR_PREFS: TerminalPreferences = {
  ...DEFAULT_TERMINAL_PREFS,
  fontFamily: 'JetBrains Mono, ui-monospace, monospace',
  fontSize: 13,
  cursorBlink: true,
  scrollbackLines: 500,
  backgroundColor: '#0a0a0a',
  textColor: '#e8e8e8',
  cursorColor: '#38d9ec',
  copyOnSelect: false,
  bellSound: false,
};

const noClipboard = { copy: (text: string) => void navigator.clipboard?.writeText(text).catch(() => undefined), read: () => Promise.resolve('') };

/** The host's terminal as this guest sees it, typing into it while the host allows. */
export function CollabMirrorTerminal({ stream, canWrite }: { stream: string; canWrite: boolean }) {
  const container = useRef<HTMLDivElement>(null);
  const mayType = useRef(canWrite);
  useLayoutEffect(() => {
    mayType.current = canWrite;
  });

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const store = useCollabStore.getState;
    let view: TerminalView | null = null;
    // The kept text is handed over while the view is still being made.
    const early: { grid: { cols: number; rows: number } | null } = { grid: null };
    const source = relaySource(stream, {
      subscribe: (id, callback) => store().subscribeTerminal(id, callback),
      mayType: () => mayType.current && store().connStatus === 'connected',
      sendInput: (id, data) => store().sendInput(id, data),
      hostGrid: (id) => store().ptyDimsByStream[id],
      resizeGrid: (cols, rows) => (view ? view.terminal.resize(cols, rows) : (early.grid = { cols, rows })),
    });
    view = new TerminalView(element, {
      source,
      prefs: MIRROR_PREFS,
      clipboard: noClipboard,
      // Links open on a click only, through the desktop's opener.
      openLink: (uri) => void window.api.util.openExternal(uri),
      onAtBottomChange: () => undefined,
      onTitleChange: () => undefined,
      onGridResize: () => undefined,
      onSourceClosed: () => undefined,
      logContext: { paneId: stream, sessionId: `mirror:${stream}` },
    });
    if (early.grid) view.terminal.resize(early.grid.cols, early.grid.rows);
    return () => view?.dispose();
  }, [stream]);

  return <div ref={container} className="collab-mirror-terminal" role="region" aria-label="Shared terminal" />;
}
