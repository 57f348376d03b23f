// A function that keeps its identity from one drawing to the next and calls the latest `fn`
// given: a memoised child handed it is not drawn again just because its parent was. For event
// handlers only: called while a child draws, it would still run the previous drawing's `fn`.
import { useCallback, useInsertionEffect, useRef } from 'react';

export function useStableCallback<Args extends unknown[], Result>(fn: (...args: Args) => Result): (...args: Args) => Result {
  const latest = useRef(fn);
  useInsertionEffect(() => {
    latest.current = fn;
  });
  return useCallback((...args: Args) => latest.current(...args), []);
}
