import { useEffect, type DependencyList } from 'react';

/** Delays after a layout change at which terminals are asked to refit once more. */
export const RESIZE_PULSE_DELAYS_MS = [120, 260, 520, 900];

/** Dispatches window resize events at once and again while side panels and tabs settle. */
export function useResizePulses(deps: DependencyList): void {
  useEffect(() => {
    const pulse = () => window.dispatchEvent(new Event('resize'));
    pulse();
    const timers = RESIZE_PULSE_DELAYS_MS.map((delay) => setTimeout(pulse, delay));
    return () => timers.forEach(clearTimeout);
  }, deps);
}
