// Where the inventory server is, the credentials for it, and whether the kiosk has been set up.
// The base URL and the configured flag live in local storage; the API token and the PIN live in
// the OS credential vault (through the shell's secret commands) and are never written to local
// storage. A record of an older build that still holds them keeps them, as they were, until the
// vault has accepted them: losing them would sign the kiosk out and drop the PIN.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { isInShell, secretDelete, secretGet, secretSet } from '../bridge/commands';
import {
  API_TOKEN_VAULT_KEY,
  CURRENT_DEFAULT_API_HOST,
  DEFAULT_API_BASE_URL,
  FORMER_DEFAULT_API_HOST,
  PIN_VAULT_KEY,
} from '../config/buildSettings';
import { mergePersistedFields, pickFields } from './persistedFields';

export const CONFIG_STORAGE_KEY = 'kelvora-kiosk-config';
export const CONFIG_STORE_VERSION = 4;

export interface ConfigFields {
  apiBaseUrl: string;
  apiToken: string;
  pin: string;
  isConfigured: boolean;
  /** True once the start-up read of the credential vault has finished (memory only). */
  isTokenHydrated: boolean;
}

export interface ConfigState extends ConfigFields {
  setApiBaseUrl: (url: string) => void;
  /** Resolves once the vault holds the token (an empty token deletes the vault entry). */
  setApiToken: (token: string) => Promise<void>;
  /** Takes effect in memory at once; the vault write follows in the background. */
  setPin: (pin: string) => void;
  /**
   * Stores URL and token and marks the kiosk configured; resolves once the vault holds the token.
   * Without a token the stored one stays as it is, and the vault is left alone.
   */
  configure: (apiBaseUrl: string, apiToken?: string) => Promise<void>;
  /**
   * Takes note of the connection in force (URL, token, configured) and returns what puts it back
   * exactly, in the vault as well. The token never leaves the store this way.
   */
  snapshotConnection: () => () => Promise<void>;
  /** Back to an unconfigured kiosk; vault failures are swallowed. */
  clearConfig: () => Promise<void>;
  /** Start-up credential step, run once by the boot sequence. Never rejects. */
  loadApiTokenFromKeyring: () => Promise<void>;
}

type SecretField = 'apiToken' | 'pin';

/** Whether a token is stored, for screens that must show it is there without ever reading it. */
export const selectHasApiToken = (state: ConfigFields): boolean => state.apiToken !== '';

const PERSISTED_FIELDS = ['apiBaseUrl', 'isConfigured'] as const;
// Records written by older builds may still carry the credentials; they are read into memory so
// the start-up step can move them into the vault.
const RESTORED_FIELDS = [...PERSISTED_FIELDS, 'apiToken', 'pin'] as const;

const VAULT_KEYS: Record<SecretField, string> = { apiToken: API_TOKEN_VAULT_KEY, pin: PIN_VAULT_KEY };

/** Brings a stored record of an older version up to the current layout. */
export function migrateConfigRecord(persisted: unknown, version: number): unknown {
  if (persisted === null || typeof persisted !== 'object') return persisted;
  const state = { ...(persisted as Record<string, unknown>) };
  if (version < 1 && typeof state.apiBaseUrl === 'string' && state.apiBaseUrl.includes(FORMER_DEFAULT_API_HOST)) {
    state.apiBaseUrl = state.apiBaseUrl.replace(FORMER_DEFAULT_API_HOST, CURRENT_DEFAULT_API_HOST);
  }
  return state;
}

/** Credentials an older record held that the vault has not accepted yet, as they were stored. */
const unmoved = new Map<SecretField, string>();

function writeSecret(field: SecretField, value: string): Promise<void> {
  return (value ? secretSet(VAULT_KEYS[field], value) : secretDelete(VAULT_KEYS[field])).then(() => {
    // The vault now holds the current value: the old one has nothing left to wait for.
    unmoved.delete(field);
  });
}

function persistedRecord(state: ConfigState): Record<string, unknown> {
  const record: Record<string, unknown> = pickFields(state, PERSISTED_FIELDS);
  for (const [field, value] of unmoved) record[field] = value;
  return record;
}

function restore(persisted: unknown, current: ConfigState): ConfigState {
  const next = mergePersistedFields<ConfigState>(RESTORED_FIELDS)(persisted, current);
  unmoved.clear();
  for (const field of ['apiToken', 'pin'] as const) if (next[field]) unmoved.set(field, next[field]);
  return next;
}

let connectionRevision = 0;

/**
 * Counts the changes of the connection (URL, token, configured), whatever their values: a task
 * that put a connection in force can tell whether anyone has set one since.
 */
export function configRevision(): number {
  return connectionRevision;
}

export const useConfigStore = create<ConfigState>()(
  persist(
    (set, get) => {
      /**
       * A credential still in memory at start-up came from an older record: move it into the
       * vault. Otherwise read it from the vault. Failures are logged and otherwise ignored.
       */
      async function hydrateSecret(field: SecretField): Promise<void> {
        const legacy = unmoved.get(field);
        if (legacy) {
          try {
            await secretSet(VAULT_KEYS[field], legacy);
            unmoved.delete(field);
            set({}); // rewrite the entry without the credential
          } catch (error) {
            // Kept in the entry as it was; the next start tries again.
            console.warn(`[config] could not move the stored ${field} into the credential vault:`, error);
          }
          return;
        }
        try {
          const stored = await secretGet(VAULT_KEYS[field]);
          // A value set while the read was under way is newer than the vault's.
          if (stored && !get()[field]) set({ [field]: stored });
        } catch (error) {
          console.warn(`[config] could not read the ${field} from the credential vault:`, error);
        }
      }

      return {
        apiBaseUrl: DEFAULT_API_BASE_URL,
        apiToken: '',
        pin: '',
        isConfigured: false,
        isTokenHydrated: false,

        setApiBaseUrl: (url) => {
          connectionRevision += 1;
          set({ apiBaseUrl: url });
        },

        setApiToken: async (token) => {
          connectionRevision += 1;
          set({ apiToken: token });
          await writeSecret('apiToken', token);
        },

        setPin: (pin) => {
          set({ pin });
          writeSecret('pin', pin).catch((error) => {
            console.warn('[config] could not store the PIN in the credential vault:', error);
          });
        },

        configure: async (apiBaseUrl, apiToken) => {
          connectionRevision += 1;
          if (apiToken === undefined) {
            set({ apiBaseUrl, isConfigured: true });
            return;
          }
          set({ apiBaseUrl, apiToken, isConfigured: true });
          await writeSecret('apiToken', apiToken);
        },

        snapshotConnection: () => {
          const { apiBaseUrl, apiToken, isConfigured } = get();
          return async () => {
            try {
              await get().configure(apiBaseUrl, apiToken);
            } finally {
              if (!isConfigured) set({ isConfigured: false });
            }
          };
        },

        clearConfig: async () => {
          connectionRevision += 1;
          unmoved.clear();
          set({ apiBaseUrl: DEFAULT_API_BASE_URL, apiToken: '', pin: '', isConfigured: false });
          await Promise.allSettled([secretDelete(API_TOKEN_VAULT_KEY), secretDelete(PIN_VAULT_KEY)]);
        },

        loadApiTokenFromKeyring: async () => {
          try {
            // In a plain browser there is no vault: credentials set there live in memory only.
            if (isInShell()) {
              await hydrateSecret('apiToken');
              await hydrateSecret('pin');
            }
          } finally {
            set({ isTokenHydrated: true });
          }
        },
      };
    },
    {
      name: CONFIG_STORAGE_KEY,
      version: CONFIG_STORE_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: persistedRecord,
      merge: restore,
      migrate: (persisted, version) => migrateConfigRecord(persisted, version) as ConfigState,
    },
  ),
);
