import { useEffect } from 'react';

/** Delays after a layout change at which terminals are asked to refit once more. */
export const RESIZE_PULSE_DELAYS_MS = [120, 260, 520, 900];

/**
 * Dispatches window resize events at once and again while side panels and tabs settle: at mount
 * and whenever the assistant panel is mounted or unmounted, the sidebar shows or hides, or the
 * focus moves.
 */
export function useResizePulses(aiPanelMounted: boolean, sidebarVisible: boolean, focusedPaneId: string | null): void {
  useEffect(() => {
    const pulse = () => window.dispatchEvent(new Event('resize'));
    pulse();
    const timers = RESIZE_PULSE_DELAYS_MS.map((delay) => setTimeout(pulse, delay));
    return () => timers.forEach(clearTimeout);
  }, [aiPanelMounted, sidebarVisible, focusedPaneId]);
}
