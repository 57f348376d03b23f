// Toast area for screen-level outcomes: top right under the top bar, 4 s, closable, coloured by
// kind. Toasts start below the bar so that they never hide the settings button or the status.
import { Toaster } from 'sonner';
import type { Theme } from '../stores/settingsStore';

export const TOAST_DURATION_MS = 4000;
/** The top bar is 56 px high; toasts keep 8 px clear of it. */
const BELOW_TOP_BAR = 64;

export function AppToaster({ theme }: { theme: Theme }) {
  return (
    <Toaster
      position="top-right"
      offset={{ top: BELOW_TOP_BAR, right: 16 }}
      mobileOffset={{ top: BELOW_TOP_BAR }}
      duration={TOAST_DURATION_MS}
      closeButton
      richColors
      theme={theme === 'dark' ? 'dark' : 'light'}
    />
  );
}
