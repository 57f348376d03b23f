// The counter's running feedback (an item added, a code not known, who holds a tool): one toast
// that each new message takes over while it is on screen, rather than a new toast per scan.
//
// A new toast element costs this web view memory that it keeps while the page lives: sonner sets
// and rewrites the inline CSS custom properties of the toasts it stacks, and WebKitGTK 2.50 keeps
// memory for each such rewrite (bench/README.md, "Soak"). Taken over in place, the one element
// keeps its place and size, so nothing of that is rewritten from one scan to the next.
import { useCallback, useId, useRef } from 'react';
import { toast, type ExternalToast } from 'sonner';

export type FeedbackKind = 'success' | 'info' | 'warning';

export type ShowFeedback = (kind: FeedbackKind, message: string, options?: Pick<ExternalToast, 'action'>) => void;

/**
 * Shows feedback in the running toast while it is on screen (its time starts again), in a new
 * one once it has closed. A message without an action shows none, whatever the one before had.
 */
export function useFeedbackToast(): ShowFeedback {
  const prefix = useId();
  const running = useRef({ id: '', open: false, count: 0 });
  return useCallback(
    (kind, message, options = {}) => {
      const current = running.current;
      // Dismissed (by its button, or by a newer toast) it leaves the list at once; run out, it says
      // so when its time is up. Either way, a message from then on is a new toast.
      const onScreen = current.open && toast.getToasts().some((shown) => shown.id === current.id);
      if (!onScreen) {
        current.count += 1;
        current.id = `${prefix}feedback-${current.count}`;
        current.open = true;
      }
      const id = current.id;
      const closed = () => {
        if (running.current.id === id) running.current.open = false;
      };
      toast[kind](message, { action: undefined, ...options, id, onAutoClose: closed, onDismiss: closed });
    },
    [prefix],
  );
}
