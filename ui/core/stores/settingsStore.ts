// User settings of the kiosk: language, theme, labels and printer, scanner timing, cockpit options
// and menu visibility. Setters store what they are given; callers validate.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { changeLanguage, SETTINGS_STORAGE_KEY, type Language } from '../i18n';
import { mergePersistedFields, pickFields } from './persistedFields';

export { SETTINGS_STORAGE_KEY };
export const SETTINGS_STORE_VERSION = 0;

export type { Language };
export type Theme = 'light' | 'dark' | 'system';
export type InitialRentalStatus = 'in_treatment' | 'ongoing';

export interface SettingsFields {
  language: Language;
  scannerTimeout: number;
  autoLogoutMinutes: number;
  initialRentalStatus: InitialRentalStatus;
  autoSplitConsumptionFromRental: boolean;
  searchSynonyms: string;
  theme: Theme;
  printEnabled: boolean;
  labelWidthMm: number;
  labelHeightMm: number;
  printerName: string;
  soundEnabled: boolean;
  showCockpitNav: boolean;
  showBulkReturnNav: boolean;
  showSaleMode: boolean;
  showConsumptionMode: boolean;
}

export interface SettingsState extends SettingsFields {
  /** Switches the interface language at once, then stores the choice. */
  setLanguage: (language: Language) => void;
  setScannerTimeout: (ms: number) => void;
  setAutoLogoutMinutes: (minutes: number) => void;
  setInitialRentalStatus: (status: InitialRentalStatus) => void;
  setAutoSplitConsumptionFromRental: (enabled: boolean) => void;
  setSearchSynonyms: (text: string) => void;
  setTheme: (theme: Theme) => void;
  setPrintEnabled: (enabled: boolean) => void;
  setLabelWidthMm: (mm: number) => void;
  setLabelHeightMm: (mm: number) => void;
  setPrinterName: (name: string) => void;
  setSoundEnabled: (enabled: boolean) => void;
  setShowCockpitNav: (show: boolean) => void;
  setShowBulkReturnNav: (show: boolean) => void;
  setShowSaleMode: (show: boolean) => void;
  setShowConsumptionMode: (show: boolean) => void;
}

export const DEFAULT_SETTINGS: SettingsFields = {
  language: 'fr',
  scannerTimeout: 100,
  autoLogoutMinutes: 15,
  initialRentalStatus: 'in_treatment',
  autoSplitConsumptionFromRental: true,
  searchSynonyms: '',
  theme: 'system',
  printEnabled: true,
  labelWidthMm: 90,
  labelHeightMm: 29,
  printerName: '',
  soundEnabled: true,
  showCockpitNav: true,
  showBulkReturnNav: true,
  showSaleMode: true,
  showConsumptionMode: false,
};

const SETTINGS_FIELDS = Object.keys(DEFAULT_SETTINGS) as (keyof SettingsFields)[];

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      ...DEFAULT_SETTINGS,
      setLanguage: (language) => {
        changeLanguage(language).catch((error: unknown) => {
          console.warn('[i18n] language switch failed:', error);
        });
        set({ language });
      },
      setScannerTimeout: (scannerTimeout) => set({ scannerTimeout }),
      setAutoLogoutMinutes: (autoLogoutMinutes) => set({ autoLogoutMinutes }),
      setInitialRentalStatus: (initialRentalStatus) => set({ initialRentalStatus }),
      setAutoSplitConsumptionFromRental: (autoSplitConsumptionFromRental) => set({ autoSplitConsumptionFromRental }),
      setSearchSynonyms: (searchSynonyms) => set({ searchSynonyms }),
      setTheme: (theme) => set({ theme }),
      setPrintEnabled: (printEnabled) => set({ printEnabled }),
      setLabelWidthMm: (labelWidthMm) => set({ labelWidthMm }),
      setLabelHeightMm: (labelHeightMm) => set({ labelHeightMm }),
      setPrinterName: (printerName) => set({ printerName }),
      setSoundEnabled: (soundEnabled) => set({ soundEnabled }),
      setShowCockpitNav: (showCockpitNav) => set({ showCockpitNav }),
      setShowBulkReturnNav: (showBulkReturnNav) => set({ showBulkReturnNav }),
      setShowSaleMode: (showSaleMode) => set({ showSaleMode }),
      setShowConsumptionMode: (showConsumptionMode) => set({ showConsumptionMode }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_STORE_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => pickFields(state, SETTINGS_FIELDS),
      merge: mergePersistedFields<SettingsState>(SETTINGS_FIELDS),
    },
  ),
);
