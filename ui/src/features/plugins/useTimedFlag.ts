import { useCallback, useEffect, useRef, useState } from 'react';

/** A flag that stays set for `ms` after it is raised; raising it again while set does nothing. */
export function useTimedFlag(ms: number): [boolean, () => boolean] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const raise = useCallback(() => {
    if (timer.current) return false;
    setOn(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setOn(false);
    }, ms);
    return true;
  }, [ms]);
  return [on, raise];
}

/** Writes text to the clipboard; a refused write is not the plugin's or the user's problem here. */
export function copyText(text: string): void {
  void navigator.clipboard?.writeText(text).catch(() => {});
}
