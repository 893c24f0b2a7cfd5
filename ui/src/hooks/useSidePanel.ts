import { useCallback, useEffect, useRef, useState, useLayoutEffect } from 'react';

export const SIDE_PANEL_CLOSE_MS = 240;

export interface SidePanel {
  /** The panel's content is mounted (also while it animates closed). */
  mounted: boolean;
  /** The panel is open and not closing. */
  isOpen: boolean;
  open(): void;
  close(): void;
  toggle(): void;
}

/** Open and closed state of a side panel whose content stays mounted until its close animation ends. */
export function useSidePanel(onBeforeOpen?: () => void): SidePanel {
  const [visible, setVisible] = useState(false);
  const [closing, setClosing] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const beforeOpen = useRef(onBeforeOpen);
  useLayoutEffect(() => {
    beforeOpen.current = onBeforeOpen;
  });

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const open = useCallback(() => {
    cancelTimer();
    beforeOpen.current?.();
    setClosing(false);
    setVisible(true);
  }, []);

  const close = useCallback(() => {
    cancelTimer();
    setClosing(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setVisible(false);
      setClosing(false);
    }, SIDE_PANEL_CLOSE_MS);
  }, []);

  useEffect(() => cancelTimer, []);

  const isOpen = visible && !closing;
  const toggle = useCallback(() => (isOpen ? close() : open()), [isOpen, open, close]);
  return { mounted: visible, isOpen, open, close, toggle };
}
