import { useEffect, useState } from 'react';
import { clockDate, clockTime } from './clock';

const CLOCK_TICK_MS = 10_000;
/** The time, renewed every few seconds. */
export function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

/** The clock in the corner of the home screen. */
export function Clock({ now }: { now: Date }) {
  return (
    <div className="os-desktop__clock">
      <div className="os-desktop__clock-time">{clockTime(now)}</div>
      <div className="os-desktop__clock-date">{clockDate(now)}</div>
    </div>
  );
}
