// Toast area for screen-level outcomes: top right under the top bar, 4 s, closable, coloured by
// kind. Toasts start below the bar so that they never hide the settings button or the status.
//
// A new toast takes the place of the ones before it, except errors and toasts given a longer
// time on screen, which stay for their whole time. At the counter each scan shows a toast, and a
// stack of them costs this web view memory it never gives back while the page lives: sonner
// restacks every toast shown at each change, and each restack rewrites their inline CSS custom
// properties, which WebKitGTK 2.50 keeps memory for (bench/README.md, "Soak").
import { useEffect } from 'react';
import { Toaster, toast, useSonner } from 'sonner';
import type { Theme } from '../stores/settingsStore';

export const TOAST_DURATION_MS = 4000;
/** The top bar is 56 px high; toasts keep 8 px clear of it. */
const BELOW_TOP_BAR = 64;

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

export function AppToaster({ theme }: { theme: Theme }) {
  return (
    <>
      <NewestToastReplacesOlder />
      <Toaster
        position="top-right"
        offset={{ top: BELOW_TOP_BAR, right: 16 }}
        mobileOffset={{ top: BELOW_TOP_BAR }}
        duration={TOAST_DURATION_MS}
        closeButton
        richColors
        theme={theme === 'dark' ? 'dark' : 'light'}
      />
    </>
  );
}
