// Keeps the window in line with kiosk mode: inside the shell, no decorations and full screen while
// it is on; in a plain browser, the document's own full-screen mode.
import { useEffect } from 'react';
import { isInShell } from '../bridge/commands';
import { setWindowDecorations, setWindowFullscreen } from '../shell/window';

export async function syncWindowToKioskMode(kioskMode: boolean): Promise<void> {
  if (isInShell()) {
    try {
      await setWindowDecorations(!kioskMode);
      await setWindowFullscreen(kioskMode);
    } catch (error) {
      console.error('[Kiosk] Failed to sync native fullscreen state:', error);
    }
    return;
  }
  try {
    if (kioskMode && !document.fullscreenElement) await document.documentElement.requestFullscreen?.();
    else if (!kioskMode && document.fullscreenElement) await document.exitFullscreen?.();
  } catch {
    // Browsers refuse full screen without a user gesture; the page simply stays as it is.
  }
}

export function useKioskWindowSync(kioskMode: boolean) {
  useEffect(() => {
    void syncWindowToKioskMode(kioskMode);
  }, [kioskMode]);
}
