// Toast area for screen-level outcomes: 4 s, closable, coloured by kind. Toasts stand in the top
// bar, in the free space between the screen entries and the settings button (the lane), where no
// control of any screen or dialog is: dialogs keep clear of the bar. Two lines fit in the bar.
// When the lane is too narrow (a very narrow window), toasts fall back to the top right under the
// bar.
//
// A new toast takes the place of the ones before it, except errors and toasts given a longer
// time on screen, which stay for their whole time. At the counter each scan shows a toast, and a
// stack of them costs this web view memory it never gives back while the page lives: sonner
// restacks every toast shown at each change, and each restack rewrites their inline CSS custom
// properties, which WebKitGTK 2.50 keeps memory for (bench/README.md, "Soak").
import { useEffect, useState, type CSSProperties } from 'react';
import { Toaster, toast, useSonner } from 'sonner';
import type { Theme } from '../stores/settingsStore';

export const TOAST_DURATION_MS = 4000;
/** From the window's top edge: two lines of toast (styles.css) end inside the 56 px bar. */
const IN_TOP_BAR = 7;
/** Fallback under the bar: it is 56 px high, toasts keep 8 px clear of it. */
const BELOW_TOP_BAR = 64;
/** Space kept free on each side of a toast inside the lane. */
const LANE_MARGIN = 8;
const MAX_WIDTH = 440;
/** A lane narrower than this leaves too little room for a message. */
const MIN_WIDTH = 200;

type ShownToast = ReturnType<typeof useSonner>['toasts'][number];

/** Whether a toast stays on screen for its whole time even when a newer one comes. */
const staysForItsTime = (shown: ShownToast) =>
  shown.type === 'error' || (shown.duration ?? TOAST_DURATION_MS) > TOAST_DURATION_MS;

/**
 * Dismisses the toasts a newer one replaces (the hook lists the newest first). A component of its
 * own, beside the toaster, so that the toast list it follows does not render the toaster again.
 */
function NewestToastReplacesOlder() {
  const { toasts } = useSonner();
  useEffect(() => {
    for (const older of toasts.slice(1)) {
      if (!staysForItsTime(older)) toast.dismiss(older.id);
    }
  }, [toasts]);
  return null;
}

interface LaneBox {
  /** Distance from the window's right edge to the lane's right edge. */
  right: number;
  width: number;
}

/** Where the lane is, kept up to date as the window and the bar change. */
function useLaneBox(lane: HTMLElement | null): LaneBox | null {
  const [box, setBox] = useState<LaneBox | null>(null);
  useEffect(() => {
    if (!lane) {
      setBox(null);
      return;
    }
    const measure = () => {
      const rect = lane.getBoundingClientRect();
      const next = { right: Math.round(window.innerWidth - rect.right), width: Math.round(rect.width) };
      setBox((shown) => (shown && shown.right === next.right && shown.width === next.width ? shown : next));
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(lane);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [lane]);
  return box;
}

export interface AppToasterProps {
  theme: Theme;
  /** The free space of the top bar the toasts stand in. */
  lane?: HTMLElement | null;
}

export function AppToaster({ theme, lane = null }: AppToasterProps) {
  const box = useLaneBox(lane);
  const width = box ? Math.min(MAX_WIDTH, box.width - 2 * LANE_MARGIN) : 0;
  const inLane = box !== null && width >= MIN_WIDTH;
  return (
    <>
      <NewestToastReplacesOlder />
      <Toaster
        position="top-right"
        offset={inLane ? { top: IN_TOP_BAR, right: box.right + LANE_MARGIN } : { top: BELOW_TOP_BAR, right: 16 }}
        mobileOffset={{ top: BELOW_TOP_BAR }}
        style={inLane ? ({ '--width': `${width}px` } as CSSProperties) : undefined}
        gap={4}
        duration={TOAST_DURATION_MS}
        closeButton
        richColors
        theme={theme === 'dark' ? 'dark' : 'light'}
      />
    </>
  );
}
