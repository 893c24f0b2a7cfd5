import { useCallback, useEffect, useEffectEvent, useRef, useState, type FormEvent } from 'react';
import { openUrl } from '../../lib/ipc';
import { useAppStore } from '../../store/useAppStore';
import { addressFromInput, blockedHost, navigationTarget, ownPolicyBlocksFrame } from './browserAddress';
import { browserMode } from './browserMode';
import {
  INITIAL_RECT,
  PANE_DRAG_HANDLE_SELECTOR,
  PARKED_RECT,
  placementInputs,
  placementSignature,
  shouldShowView,
} from './browserPlacement';
import { browserView, browserViewLabel, onBrowserNavigated } from './browserViewCommands';
import { keepBrowserViewWhilePaneLives } from './browserViewLifetime';

// Fixed when the page loads.
const mode = browserMode();
const inShell = mode !== 'preview';

const FALLBACK_TICK_MS = 500;
const FRAME_PERMISSIONS = 'clipboard-write; fullscreen; autoplay';

function openInSystemBrowser(url: string): void {
  openUrl(url).catch(() => {});
}

/** Holds the pane's child web view over the viewport, and out of the way of HTML above it. */
function useNativeView(paneId: string, viewport: React.RefObject<HTMLDivElement | null>, currentUrl: string, onNavigated: (url: string) => void) {
  const label = browserViewLabel(paneId);
  const settledUrl = useRef(currentUrl);
  const [isLoading, setLoading] = useState(false);
  const [hasNavigated, setHasNavigated] = useState(false);
  const urlAtMount = useEffectEvent(() => currentUrl);
  const navigated = useEffectEvent((url: string) => {
    settledUrl.current = url;
    setLoading(false);
    setHasNavigated(true);
    onNavigated(url);
  });

  useEffect(() => {
    let signature: string | null = null;
    let dragPressed = false;
    const tick = () => {
      const element = viewport.current;
      if (!element) return;
      const inputs = placementInputs(element, document, useAppStore.getState().draggingPaneId !== null, dragPressed);
      const visible = shouldShowView(inputs);
      const next = placementSignature(inputs.rect, visible);
      if (next === signature) return;
      signature = next;
      if (visible) {
        browserView.setBounds(label, inputs.rect);
        browserView.show(label, true);
      } else {
        browserView.show(label, false);
      }
    };

    settledUrl.current = urlAtMount();
    keepBrowserViewWhilePaneLives(paneId);

    const park = () => {
      signature = null;
      browserView.setBounds(label, PARKED_RECT);
      browserView.show(label, false);
    };
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest(PANE_DRAG_HANDLE_SELECTOR)) return;
      dragPressed = true;
      park();
    };
    const onPointerUp = () => {
      if (!dragPressed) return;
      dragPressed = false;
      tick();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('dragstart', park, true);
    document.addEventListener('pointerup', onPointerUp, true);

    const resize = new ResizeObserver(tick);
    if (viewport.current) resize.observe(viewport.current);
    window.addEventListener('resize', tick);
    const timer = window.setInterval(tick, FALLBACK_TICK_MS);
    // Dialogs and menus mount as direct children of the body; its subtree changes with every
    // terminal update and is not watched.
    const bodyChildren = new MutationObserver(tick);
    bodyChildren.observe(document.body, { childList: true });
    const unsubscribeStore = useAppStore.subscribe((state, previous) => {
      if (state.focusedPaneId !== previous.focusedPaneId) tick();
      if (previous.draggingPaneId !== null && state.draggingPaneId === null) {
        dragPressed = false;
        tick();
      }
    });

    let unlisten: (() => void) | null = null;
    let ended = false;
    // The view is made once the listener is in place: the backend drops events nobody listens
    // to, and a new view reports its first page at once.
    const createView = () => {
      if (ended) return;
      const box = viewport.current?.getBoundingClientRect();
      browserView.create(label, settledUrl.current, box ? { left: box.left, top: box.top, width: box.width, height: box.height } : INITIAL_RECT);
      signature = null;
      tick();
    };
    onBrowserNavigated((payload) => {
      if (payload.label === label) navigated(payload.url);
    }).then((stop) => {
      if (ended) stop();
      else unlisten = stop;
      createView();
    }, createView);
    tick();

    return () => {
      ended = true;
      unlisten?.();
      unsubscribeStore();
      bodyChildren.disconnect();
      window.clearInterval(timer);
      window.removeEventListener('resize', tick);
      resize.disconnect();
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('dragstart', park, true);
      document.removeEventListener('pointerup', onPointerUp, true);
      browserView.show(label, false);
    };
  }, [label, paneId, viewport]);

  useEffect(() => {
    const target = navigationTarget(currentUrl, settledUrl.current);
    if (target === null) return;
    settledUrl.current = target;
    setLoading(true);
    browserView.navigate(label, target);
  }, [currentUrl, label]);

  const reloadOrStop = () => {
    if (isLoading) {
      browserView.stop(label);
      setLoading(false);
    } else {
      browserView.reload(label);
      setLoading(true);
    }
  };
  return { isLoading, hasNavigated, back: () => browserView.back(label), forward: () => browserView.forward(label), reloadOrStop };
}

type NativeView = ReturnType<typeof useNativeView>;

interface FrameAnswer {
  url: string;
  reloadKey: number;
  allowed: boolean;
}

interface FramedPage {
  embedSrc: string;
  blocked: boolean;
  isLoading: boolean;
  loaded: () => void;
}

/** The page in an inline frame, after asking the backend whether the site allows framing. */
function useFramedPage(currentUrl: string, reloadKey: number): FramedPage {
  const [answer, setAnswer] = useState<FrameAnswer | null>(null);
  const [loadedFrame, setLoadedFrame] = useState<string | null>(null);
  const policyBlocked = ownPolicyBlocksFrame(currentUrl);
  const probing = inShell && !policyBlocked;

  useEffect(() => {
    if (!probing) return;
    let replaced = false;
    const settle = (allowed: boolean) => {
      // An answer for an address that was replaced meanwhile is dropped.
      if (!replaced) setAnswer({ url: currentUrl, reloadKey, allowed });
    };
    browserView.canFrame(currentUrl).then(settle, () => settle(true));
    return () => {
      replaced = true;
    };
  }, [currentUrl, reloadKey, probing]);

  const pending = probing && (answer?.url !== currentUrl || answer.reloadKey !== reloadKey);
  const blocked = policyBlocked || (probing && !pending && answer?.allowed === false);
  const embedSrc = blocked || pending ? '' : currentUrl;
  const frame = `${reloadKey}|${embedSrc}`;
  return {
    embedSrc,
    blocked,
    isLoading: inShell && !blocked && (pending || loadedFrame !== frame),
    loaded: () => setLoadedFrame(frame),
  };
}

function NativeButtons({ view }: { view: NativeView }) {
  const third = view.isLoading ? 'Stop' : 'Reload';
  return (
    <>
      <button type="button" className="browser-panel__button" title="Back" aria-label="Back" disabled={!view.hasNavigated} onClick={view.back}>
        ←
      </button>
      <button type="button" className="browser-panel__button" title="Forward" aria-label="Forward" onClick={view.forward}>
        →
      </button>
      <button type="button" className="browser-panel__button" title={third} aria-label={third} onClick={view.reloadOrStop}>
        {view.isLoading ? '×' : '↻'}
      </button>
    </>
  );
}

interface AddressBarProps {
  urlInput: string;
  onInput: (text: string) => void;
  onLeave: () => void;
  onSubmit: () => void;
}

function AddressBar({ urlInput, onInput, onLeave, onSubmit, buttons, isLoading }: AddressBarProps & { buttons: React.ReactNode; isLoading: boolean }) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <>
      <form className="browser-panel__toolbar" onSubmit={submit}>
        {buttons}
        <input
          className="browser-panel__address"
          aria-label="Browser URL"
          placeholder="https://example.com"
          autoComplete="off"
          spellCheck={false}
          value={urlInput}
          onChange={(event) => onInput(event.target.value)}
          onFocus={(event) => event.target.select()}
          onBlur={onLeave}
        />
        <button type="submit" className="browser-panel__go">
          Go
        </button>
      </form>
      {inShell && isLoading && <div className="browser-panel__loading" role="progressbar" aria-label="Loading" />}
    </>
  );
}

interface ModeProps {
  paneId: string;
  currentUrl: string;
  otherPaneDragged: boolean;
  settle: (url: string) => void;
  address: AddressBarProps;
}

function NativeBrowser({ paneId, currentUrl, otherPaneDragged, settle, address }: ModeProps) {
  const viewport = useRef<HTMLDivElement>(null);
  const view = useNativeView(paneId, viewport, currentUrl, settle);
  return (
    <div className="browser-panel">
      <AddressBar {...address} buttons={<NativeButtons view={view} />} isLoading={view.isLoading} />
      <div className="browser-panel__viewport" ref={viewport}>
        {otherPaneDragged && <div className="browser-panel__drag-shield" />}
      </div>
    </div>
  );
}

function FramedBrowser({ currentUrl, otherPaneDragged, address }: ModeProps) {
  const [reloadKey, setReloadKey] = useState(0);
  const { embedSrc, blocked, isLoading, loaded } = useFramedPage(currentUrl, reloadKey);
  const reload = () => setReloadKey((key) => key + 1);
  const buttons = inShell ? (
    <>
      <button type="button" className="browser-panel__button" title="Reload" aria-label="Reload" onClick={reload}>
        ↻
      </button>
      <button
        type="button"
        className="browser-panel__button"
        title="Open in system browser"
        aria-label="Open in system browser"
        onClick={() => openInSystemBrowser(currentUrl)}
      >
        ↗
      </button>
    </>
  ) : null;
  return (
    <div className="browser-panel">
      <AddressBar {...address} buttons={buttons} isLoading={isLoading} />
      <div className="browser-panel__viewport">
        {blocked ? (
          <div className="browser-panel__blocked">
            <h3>This site can't be embedded</h3>
            <p>
              {blockedHost(currentUrl)} blocks display inside other apps (X-Frame-Options / CSP). Open it in your system browser to view
              it.
            </p>
            <button type="button" className="browser-panel__open" onClick={() => openInSystemBrowser(currentUrl)}>
              Open in browser
            </button>
          </div>
        ) : (
          embedSrc && (
            <iframe
              key={reloadKey}
              className="browser-panel__frame"
              title="Integrated browser"
              src={embedSrc}
              referrerPolicy="no-referrer"
              allow={FRAME_PERMISSIONS}
              style={otherPaneDragged ? { pointerEvents: 'none' } : undefined}
              onLoad={loaded}
            />
          )
        )}
      </div>
    </div>
  );
}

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
  return mode === 'native' ? <NativeBrowser {...props} /> : <FramedBrowser {...props} />;
}
