/**
 * Localisation of the kiosk UI (i18next + react-i18next).
 *
 * One namespace ("translation") whose top-level objects are the text groups
 * (`nav`, `setup`, `checkout`, …); keys are addressed with dots, e.g.
 * `t('setup.testSuccess')` or `t('setup.provisioning.invalid', { reason })`.
 *
 * Lookup order for a key: with a `count`, the CLDR plural form of the active
 * language first ("_zero" for 0, then "_other" when the category is "other"),
 * then the bare key (the singular); the same in French; then the caller's
 * default text; otherwise the key itself.
 */
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './locales/en.json';
import fr from './locales/fr.json';

export type Language = 'fr' | 'en';

export const SUPPORTED_LANGUAGES: readonly Language[] = ['fr', 'en'];
export const DEFAULT_LANGUAGE: Language = 'fr';

/** Local-storage entry of the persisted settings ({ state: { language, … }, version }). */
export const SETTINGS_STORAGE_KEY = 'kelvora-kiosk-settings-storage';

export const resources = {
  fr: { translation: fr },
  en: { translation: en },
} as const;

const i18n = i18next;

export function isLanguage(value: unknown): value is Language {
  return value === 'fr' || value === 'en';
}

/**
 * The language saved in the settings entry, read without the settings store so
 * that it is known before anything is drawn. Anything unexpected gives French.
 */
export function readStoredLanguage(): Language {
  try {
    const raw = globalThis.localStorage?.getItem(SETTINGS_STORAGE_KEY);
    if (!raw) return DEFAULT_LANGUAGE;
    const parsed: unknown = JSON.parse(raw);
    const state =
      parsed !== null && typeof parsed === 'object'
        ? (parsed as { state?: unknown }).state
        : undefined;
    const language =
      state !== null && typeof state === 'object'
        ? (state as { language?: unknown }).language
        : undefined;
    return isLanguage(language) ? language : DEFAULT_LANGUAGE;
  } catch {
    return DEFAULT_LANGUAGE;
  }
}

function warnMissingValue(text: string, match: unknown): string {
  const name = Array.isArray(match) && typeof match[1] === 'string' ? match[1].trim() : '?';
  console.warn(`[i18n] no value for "{{${name}}}" in "${text}"`);
  return '';
}

/**
 * The tables only have a singular (bare key) and a plural ("_other") form.
 * French CLDR rules put exact millions (1 000 000, 2 000 000…) in the "many"
 * category; those are plurals, so they take the "_other" form rather than
 * falling back to the singular.
 */
function foldManyIntoOther(): void {
  const resolver = i18n.services.pluralResolver as
    | { getSuffix?: (code: string, count: number, options?: object) => string }
    | undefined;
  if (!resolver?.getSuffix) return;
  const getSuffix = resolver.getSuffix.bind(resolver);
  resolver.getSuffix = (code, count, options) => {
    const suffix = getSuffix(code, count, options);
    return suffix === '_many' ? '_other' : suffix;
  };
}

function syncDocumentLanguage(lng: string): void {
  if (typeof document !== 'undefined') document.documentElement.lang = lng;
}

/**
 * Sets up the shared i18next instance (once) and selects the start language:
 * the given one, or when none is given the one saved in the settings entry.
 * Calling it again only re-selects the language.
 */
export function initI18n(language?: string): typeof i18n {
  const lng: Language =
    language === undefined ? readStoredLanguage() : isLanguage(language) ? language : DEFAULT_LANGUAGE;

  if (!i18n.isInitialized) {
    i18n.use(initReactI18next);
    void i18n.init({
      resources,
      lng,
      fallbackLng: DEFAULT_LANGUAGE,
      supportedLngs: [...SUPPORTED_LANGUAGES],
      ns: ['translation'],
      defaultNS: 'translation',
      // Keys are dotted paths; ":" may legitimately occur in looked-up keys
      // (e.g. a server status used as a key), so no namespace prefix syntax.
      nsSeparator: false,
      keySeparator: '.',
      pluralSeparator: '_',
      returnNull: false,
      initAsync: false,
      interpolation: {
        escapeValue: false, // React escapes; texts are inserted as plain text
      },
      missingInterpolationHandler: warnMissingValue,
      react: { useSuspense: false },
    });
    foldManyIntoOther();
    i18n.on('languageChanged', syncDocumentLanguage);
    syncDocumentLanguage(i18n.language);
  } else if (i18n.language !== lng) {
    void i18n.changeLanguage(lng);
  }
  return i18n;
}

/** Live switch of the active language; every later lookup and every screen follows at once. */
export function changeLanguage(lng: Language) {
  return i18n.changeLanguage(isLanguage(lng) ? lng : DEFAULT_LANGUAGE);
}

initI18n();

export default i18n;
