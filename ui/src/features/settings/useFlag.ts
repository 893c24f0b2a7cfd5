import { useCallback, useEffect, useState } from 'react';

/** A flag that turns itself off `ms` after it was raised (and never fires after unmount). */
export function useFlag(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return;
    const timer = setTimeout(() => setOn(false), ms);
    return () => clearTimeout(timer);
  }, [on, ms]);
  return [on, useCallback(() => setOn(true), [])];
}
