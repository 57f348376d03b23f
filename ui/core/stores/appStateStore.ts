// Run-time state of the application: whether the scanner may listen, whether the server answered
// the last reachability probe, whether kiosk mode is on. Only the scanner flag survives a restart;
// kiosk mode always starts off.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { mergePersistedFields, pickFields } from './persistedFields';

export const APP_STATE_STORAGE_KEY = 'kelvora-kiosk-app-storage';
export const APP_STATE_STORE_VERSION = 0;

export interface AppStateState {
  scannerEnabled: boolean;
  isOnline: boolean;
  isKioskMode: boolean;
  setScannerEnabled: (enabled: boolean) => void;
  setIsOnline: (online: boolean) => void;
  setKioskMode: (on: boolean) => void;
}

const PERSISTED_FIELDS = ['scannerEnabled'] as const;

export const useAppStateStore = create<AppStateState>()(
  persist(
    (set) => ({
      scannerEnabled: true,
      isOnline: typeof navigator === 'undefined' ? true : navigator.onLine,
      isKioskMode: false,
      setScannerEnabled: (scannerEnabled) => set({ scannerEnabled }),
      setIsOnline: (isOnline) => set({ isOnline }),
      setKioskMode: (isKioskMode) => set({ isKioskMode }),
    }),
    {
      name: APP_STATE_STORAGE_KEY,
      version: APP_STATE_STORE_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => pickFields(state, PERSISTED_FIELDS),
      merge: mergePersistedFields<AppStateState>(PERSISTED_FIELDS),
    },
  ),
);
