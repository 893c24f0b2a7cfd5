import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { followSharedBrowserUrl, publishBrowserUrl } from '../../services/paneMirrors';
import { useAppStore } from '../../store/useAppStore';
import { addressFromInput } from './browserAddress';
import { browserMode } from './browserMode';
import type { ModeProps } from './browserModeProps';
import { FramedBrowser } from './FramedBrowser';
import { NativeBrowser } from './NativeBrowser';

// Fixed when the page loads.
const mode = browserMode();

/** The browser pane: an address bar with its buttons above the page. */
export function BrowserPanel({ paneId }: { paneId: string }) {
  const storedUrl = useAppStore((s) => s.panes[paneId]?.browserUrl ?? null);
  const otherPaneDragged = useAppStore((s) => s.draggingPaneId !== null && s.draggingPaneId !== paneId);
  const setPane = useAppStore((s) => s.setPane);
  const [currentUrl, setCurrentUrl] = useState(() => addressFromInput(storedUrl ?? ''));
  const [urlInput, setUrlInput] = useState(currentUrl);
  // Text the user is typing stays until it is submitted or the field is left: an address that
  // arrives meanwhile (a new tab's first page is reported late) must not replace it.
  const [editing, setEditing] = useState(false);
  // A change of the pane's address in the store (restored workspace, another component).
  const [seenStoredUrl, setSeenStoredUrl] = useState(storedUrl);
  if (storedUrl !== seenStoredUrl) {
    setSeenStoredUrl(storedUrl);
    if (storedUrl !== null) {
      const next = addressFromInput(storedUrl);
      setCurrentUrl(next);
      if (!editing) setUrlInput(next);
    }
  }

  const settle = useCallback(
    (url: string, fromUser: boolean) => {
      if (fromUser || !editing) setUrlInput(url);
      setCurrentUrl(url);
      setPane(paneId, { browserUrl: url });
    },
    [editing, paneId, setPane],
  );

  // Every address the pane settles on goes out to a shared session, except one that came from it.
  const followed = useRef<string | null>(null);
  const shown = useRef(currentUrl);
  useLayoutEffect(() => {
    shown.current = currentUrl;
  });
  useEffect(
    () =>
      followSharedBrowserUrl(paneId, (url) => {
        if (url === shown.current) return;
        followed.current = url;
        setCurrentUrl(url);
        setUrlInput(url);
        setPane(paneId, { browserUrl: url });
      }),
    [paneId, setPane],
  );
  useEffect(() => {
    if (currentUrl !== followed.current) publishBrowserUrl(paneId, currentUrl);
  }, [paneId, currentUrl]);

  const props: ModeProps = {
    paneId,
    currentUrl,
    otherPaneDragged,
    settle: (url) => settle(url, false),
    address: {
      urlInput,
      onInput: (text) => {
        setEditing(true);
        setUrlInput(text);
      },
      onLeave: () => setEditing(false),
      onSubmit: () => {
        setEditing(false);
        settle(addressFromInput(urlInput), true);
      },
    },
  };
  return mode === 'native' ? <NativeBrowser {...props} /> : <FramedBrowser {...props} inShell={mode === 'frame'} />;
}
