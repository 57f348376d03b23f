// Toast area for screen-level outcomes: top right, 4 s, closable, coloured by kind.
import { Toaster } from 'sonner';
import type { Theme } from '../stores/settingsStore';

export const TOAST_DURATION_MS = 4000;

export function AppToaster({ theme }: { theme: Theme }) {
  return (
    <Toaster
      position="top-right"
      duration={TOAST_DURATION_MS}
      closeButton
      richColors
      theme={theme === 'dark' ? 'dark' : 'light'}
    />
  );
}
