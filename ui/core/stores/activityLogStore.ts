// The last checkouts and returns recorded at this kiosk, newest first, kept across restarts.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { mergePersistedFields, pickFields } from './persistedFields';

export const ACTIVITY_STORAGE_KEY = 'kelvora-kiosk-activity-storage';
export const ACTIVITY_STORE_VERSION = 0;
export const ACTIVITY_LOG_LIMIT = 50;

export type ActivityType = 'checkout' | 'return';

export interface ActivityEntry {
  id: string;
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
  type: ActivityType;
  label: string;
  detail?: string;
  /** Keys of the act's writes that went into the offline queue instead of reaching the server. */
  pendingKeys?: string[];
}

export interface ActivityLogState {
  entries: ActivityEntry[];
  addEntry: (entry: { type: ActivityType; label: string; detail?: string; pendingKeys?: string[] }) => void;
  clear: () => void;
}

const PERSISTED_FIELDS = ['entries'] as const;

export const useActivityLogStore = create<ActivityLogState>()(
  persist(
    (set) => ({
      entries: [],
      addEntry: ({ type, label, detail, pendingKeys }) => {
        const entry: ActivityEntry = { id: crypto.randomUUID(), timestamp: Date.now(), type, label };
        if (detail !== undefined) entry.detail = detail;
        if (pendingKeys && pendingKeys.length > 0) entry.pendingKeys = [...pendingKeys];
        set((state) => ({ entries: [entry, ...state.entries].slice(0, ACTIVITY_LOG_LIMIT) }));
      },
      clear: () => set({ entries: [] }),
    }),
    {
      name: ACTIVITY_STORAGE_KEY,
      version: ACTIVITY_STORE_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => pickFields(state, PERSISTED_FIELDS),
      merge: mergePersistedFields<ActivityLogState>(PERSISTED_FIELDS),
    },
  ),
);
