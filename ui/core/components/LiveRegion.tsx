// The page's one polite live region. Status changes that a screen reader would otherwise miss (an
// item added to the cart, a checkout or return recorded, the connection lost or back) are said
// from here; the places that change such a status call `announce`. Toasts speak for themselves.
import { create } from 'zustand';

interface Announcement {
  text: string;
  /** Counts the announcements, so that the same text said again is said again. */
  serial: number;
}

const useAnnouncement = create<Announcement>(() => ({ text: '', serial: 0 }));

/** Has `text` read out politely, after what the reader is saying. Blank text says nothing. */
export function announce(text: string): void {
  if (text.trim() === '') return;
  useAnnouncement.setState((current) => ({ text, serial: current.serial + 1 }));
}

/** Drawn once, by the root layout, before anything is announced: a region added late is not heard. */
export function LiveRegion() {
  const { text, serial } = useAnnouncement();
  return (
    <div role="status" aria-live="polite" aria-atomic="true" className="sr-only" data-testid="live-region">
      {/* A new paragraph per announcement: readers say what is added, also the same words again. */}
      {text && <p key={serial}>{text}</p>}
    </div>
  );
}
