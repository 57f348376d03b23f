// The last checkouts and returns recorded at this kiosk, newest first, kept across restarts.
//
// An entry keeps what happened (its kind, the renter's name, the items), never a finished text: the
// activity list writes it in the language shown. Entries recorded by earlier versions hold their
// text instead (`label`, `detail`) and are still listed.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { mergePersistedFields, pickFields } from './persistedFields';

export const ACTIVITY_STORAGE_KEY = 'kelvora-kiosk-activity-storage';
export const ACTIVITY_STORE_VERSION = 0;
export const ACTIVITY_LOG_LIMIT = 50;

export type ActivityType = 'checkout' | 'return';
/** The movement recorded: one of the checkout kinds, or a return. */
export type ActivityKind = 'rental' | 'sale' | 'consumption' | 'return';

export interface ActivityItem {
  name: string;
  /** Absent where only the item matters (returns). */
  quantity?: number;
}

export interface ActivityEntry {
  id: string;
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
  type: ActivityType;
  /** Absent in entries of the earlier form. */
  kind?: ActivityKind;
  /** Empty when the movement had no renter (a sale). */
  renterName?: string;
  items?: ActivityItem[];
  /** Entries of the earlier form: their main line, as written when recorded. */
  label?: string;
  /** Entries of the earlier form: their second line. */
  detail?: string;
  /** Keys of the act's writes that went into the offline queue instead of reaching the server. */
  pendingKeys?: string[];
}

export interface NewActivity {
  kind: ActivityKind;
  renterName: string;
  items: ActivityItem[];
  pendingKeys?: string[];
}

export interface ActivityLogState {
  entries: ActivityEntry[];
  addEntry: (activity: NewActivity) => void;
  clear: () => void;
}

const PERSISTED_FIELDS = ['entries'] as const;

export const useActivityLogStore = create<ActivityLogState>()(
  persist(
    (set) => ({
      entries: [],
      addEntry: ({ kind, renterName, items, pendingKeys }) => {
        const entry: ActivityEntry = {
          id: crypto.randomUUID(),
          timestamp: Date.now(),
          type: kind === 'return' ? 'return' : 'checkout',
          kind,
          renterName,
          items: items.map((item) => ({ ...item })),
        };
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
