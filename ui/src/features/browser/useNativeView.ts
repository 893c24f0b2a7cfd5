import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { navigationTarget } from './browserAddress';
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

const FALLBACK_TICK_MS = 500;

/** Holds the pane's child web view over the viewport, and out of the way of HTML above it. */
export function useNativeView(paneId: string, viewport: React.RefObject<HTMLDivElement | null>, currentUrl: string, onNavigated: (url: string) => void) {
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

export type NativeView = ReturnType<typeof useNativeView>;
