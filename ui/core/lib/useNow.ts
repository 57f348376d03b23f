// The time now, for texts worked out from it ("il y a 2 min"): the component using it is drawn
// again every `everyMs` milliseconds, so such texts move on by themselves. `null` stops the
// timer (nothing on screen depends on the time).
import { useEffect, useState } from 'react';

export function useNow(everyMs: number | null): number {
  const [, setTicks] = useState(0);
  useEffect(() => {
    if (everyMs === null) return;
    const timer = setInterval(() => setTicks((ticks) => ticks + 1), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  // Read at every drawing, not only at a tick: a list drawn for a new entry is up to date at once.
  return Date.now();
}
