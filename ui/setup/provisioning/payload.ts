// Provisioning payloads: the text an administrator prepares to configure a kiosk in one step.
// Either "QXV-CFG:<version>:<Base64 of a JSON object>" (what configuration QR codes carry) or a
// raw JSON object; the object may use the short keys of the compact form to keep QR codes small.
import { DEFAULT_API_BASE_URL } from '../../core/config/buildSettings';

export const PAYLOAD_PREFIX = 'QXV-CFG:';
export const SUPPORTED_VERSION = 1;

export type ProvisioningErrorCode = 'invalid_qr' | 'invalid_json' | 'unsupported_version' | 'invalid_shape' | 'io_error';

/**
 * What a refused payload means to the person at the screen: a key of the translation tables and
 * its values. A list of values is shown as a choice ("fr" or "en") in the language shown.
 */
export interface ProvisioningErrorText {
  key: string;
  values?: Record<string, string | number | readonly string[]>;
}

export class ProvisioningError extends Error {
  readonly code: ProvisioningErrorCode;
  /** The message for the screen; the English `message` is what the console gets. */
  readonly text?: ProvisioningErrorText;

  constructor(message: string, code: ProvisioningErrorCode, text?: ProvisioningErrorText) {
    super(message);
    this.name = 'ProvisioningError';
    this.code = code;
    this.text = text;
  }
}

export const SCREEN_KEYS = ['cockpit', 'bulkReturn', 'sale', 'consumption'] as const;
export type ScreenKey = (typeof SCREEN_KEYS)[number];

export interface ProvisioningPayload {
  version: 1;
  apiBaseUrl: string;
  apiToken: string;
  pin?: string;
  /** Not checked: applying acts on `true` only. */
  kioskOnLaunch?: unknown;
  /** Not checked: applying skips anything but a finite positive number. */
  scannerTimeoutMs?: unknown;
  scannerEnabled?: boolean;
  printer?: {
    name: string;
    /** Not checked, like `heightMm`: applying skips anything but a finite positive number. */
    widthMm?: unknown;
    heightMm?: unknown;
  };
  language?: 'fr' | 'en';
  theme?: 'light' | 'dark' | 'system';
  autoLogoutMinutes?: number;
  soundEnabled?: boolean;
  initialRentalStatus?: 'in_treatment' | 'ongoing';
  autoSplitConsumptionFromRental?: boolean;
  searchSynonyms?: string;
  screens?: Partial<Record<ScreenKey, boolean>>;
}

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A member that is there at all, also with the value null. */
function has(object: JsonObject, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key) && object[key] !== undefined;
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// ---------------------------------------------------------------------------------------------
// Compact form

/** true/1 and false/0; anything else counts as not given. */
function flag(value: unknown): boolean | undefined {
  if (value === true || value === 1) return true;
  if (value === false || value === 0) return false;
  return undefined;
}

/** `pr` and `sc` are only expanded when they hold something. */
function isGiven(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
}

const RENAMED: [compact: string, full: string][] = [
  ['v', 'version'],
  ['t', 'apiToken'],
  ['p', 'pin'],
  ['sm', 'scannerTimeoutMs'],
  ['l', 'language'],
  ['ao', 'autoLogoutMinutes'],
  ['sy', 'searchSynonyms'],
];

const FLAGS: [compact: string, full: string][] = [
  ['k', 'kioskOnLaunch'],
  ['se', 'scannerEnabled'],
  ['so', 'soundEnabled'],
  ['as', 'autoSplitConsumptionFromRental'],
];

const SCREEN_LETTERS: [letter: string, screen: ScreenKey][] = [
  ['c', 'cockpit'],
  ['b', 'bulkReturn'],
  ['s', 'sale'],
  ['m', 'consumption'],
];

function isCompact(value: unknown): value is JsonObject {
  return isObject(value) && !has(value, 'apiToken') && !has(value, 'apiBaseUrl') && typeof value.t === 'string';
}

/**
 * The full-key object for a payload written with compact keys; any other value comes back as it
 * is. Compact screen letters that are missing or hold no flag are left out, so they are simply
 * not applied.
 */
export function expandCompactPayload(value: unknown): unknown {
  if (!isCompact(value)) return value;
  const full: JsonObject = {};

  for (const [short, long] of RENAMED) if (has(value, short)) full[long] = value[short];
  full.apiBaseUrl = value.u === undefined || value.u === null ? DEFAULT_API_BASE_URL : value.u;
  for (const [short, long] of FLAGS) {
    const expanded = flag(value[short]);
    if (expanded !== undefined) full[long] = expanded;
  }
  if (has(value, 'th')) full.theme = value.th === 'l' ? 'light' : value.th === 'd' ? 'dark' : 'system';
  if (has(value, 'ir')) full.initialRentalStatus = value.ir === 'o' ? 'ongoing' : 'in_treatment';

  if (isGiven(value.pr)) {
    const short = (isObject(value.pr) ? value.pr : {}) as JsonObject;
    const printer: JsonObject = {};
    if (has(short, 'n')) printer.name = short.n;
    if (has(short, 'w')) printer.widthMm = short.w;
    if (has(short, 'h')) printer.heightMm = short.h;
    full.printer = printer;
  }
  if (isGiven(value.sc)) {
    const short = (isObject(value.sc) ? value.sc : {}) as JsonObject;
    const screens: JsonObject = {};
    for (const [letter, screen] of SCREEN_LETTERS) {
      const expanded = flag(short[letter]);
      if (expanded !== undefined) screens[screen] = expanded;
    }
    full.screens = screens;
  }
  return full;
}

// ---------------------------------------------------------------------------------------------
// Validation

function shapeError(message: string, key: string, values?: ProvisioningErrorText['values']): ProvisioningError {
  return new ProvisioningError(message, 'invalid_shape', { key, values });
}

function requireOneOf(object: JsonObject, key: string, allowed: readonly string[], message: string) {
  if (has(object, key) && !allowed.includes(object[key] as string)) {
    throw shapeError(message, 'setup.provisioning.errorOneOf', { key, allowed: allowed.map((value) => `"${value}"`) });
  }
}

function requireBoolean(object: JsonObject, key: string) {
  if (has(object, key) && typeof object[key] !== 'boolean') {
    throw shapeError(`\`${key}\` must be a boolean`, 'setup.provisioning.errorBoolean', { key });
  }
}

/** Checks a full-key payload; returns it unchanged or raises the first failing check. */
export function validateProvisioningPayload(value: unknown): ProvisioningPayload {
  if (!isObject(value)) throw shapeError('Payload must be a JSON object', 'setup.provisioning.errorNotObject');
  const { version } = value;
  if (typeof version !== 'number') throw shapeError('Missing numeric `version`', 'setup.provisioning.errorNoVersion');
  if (version !== SUPPORTED_VERSION) {
    throw new ProvisioningError(
      `Unsupported provisioning version ${version} (expected ${SUPPORTED_VERSION})`,
      'unsupported_version',
      { key: 'setup.provisioning.errorVersion', values: { version, expected: SUPPORTED_VERSION } },
    );
  }
  if (typeof value.apiBaseUrl !== 'string' || !value.apiBaseUrl.startsWith('http')) {
    throw shapeError('`apiBaseUrl` must be an http(s) URL', 'setup.provisioning.errorUrl');
  }
  if (typeof value.apiToken !== 'string' || value.apiToken === '') {
    throw shapeError('`apiToken` is required', 'setup.provisioning.errorToken');
  }
  if (has(value, 'pin') && !(typeof value.pin === 'string' && /^[0-9]{0,8}$/.test(value.pin))) {
    throw shapeError('`pin` must be a numeric string', 'setup.provisioning.errorPin');
  }
  requireOneOf(value, 'language', ['fr', 'en'], '`language` must be "fr" or "en"');
  requireOneOf(value, 'theme', ['light', 'dark', 'system'], '`theme` must be "light", "dark", or "system"');
  if (has(value, 'autoLogoutMinutes')) {
    const minutes = value.autoLogoutMinutes;
    if (typeof minutes !== 'number' || Number.isNaN(minutes) || minutes < 0) {
      throw shapeError('`autoLogoutMinutes` must be a non-negative number', 'setup.provisioning.errorAutoLogout');
    }
  }
  requireBoolean(value, 'scannerEnabled');
  requireBoolean(value, 'soundEnabled');
  requireBoolean(value, 'autoSplitConsumptionFromRental');
  requireOneOf(
    value,
    'initialRentalStatus',
    ['in_treatment', 'ongoing'],
    '`initialRentalStatus` must be "in_treatment" or "ongoing"',
  );
  if (has(value, 'searchSynonyms') && typeof value.searchSynonyms !== 'string') {
    throw shapeError('`searchSynonyms` must be a string', 'setup.provisioning.errorText', { key: 'searchSynonyms' });
  }
  if (has(value, 'printer') && !(isObject(value.printer) && typeof value.printer.name === 'string')) {
    throw shapeError('`printer.name` must be a string', 'setup.provisioning.errorText', { key: 'printer.name' });
  }
  if (has(value, 'screens')) {
    const screens = value.screens;
    if (!isObject(screens)) throw shapeError('`screens` must be an object', 'setup.provisioning.errorScreens');
    for (const [name, shown] of Object.entries(screens)) {
      if (!(SCREEN_KEYS as readonly string[]).includes(name)) {
        throw shapeError(`Unknown screen key "${name}"`, 'setup.provisioning.errorUnknownScreen', { name });
      }
      if (shown !== undefined && typeof shown !== 'boolean') {
        throw shapeError(`\`screens.${name}\` must be a boolean`, 'setup.provisioning.errorBoolean', { key: `screens.${name}` });
      }
    }
  }
  return value as unknown as ProvisioningPayload;
}

// ---------------------------------------------------------------------------------------------
// Parsing

function parseJson(text: string, prefix: string, textKey: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch (error) {
    // The parser's own words (English, with a position) go to the console only.
    throw new ProvisioningError(prefix + errorMessage(error), 'invalid_json', { key: textKey });
  }
}

/** Base64 (standard or URL-safe letters, padding optional) to text; bad UTF-8 is replaced, not refused. */
function decodeBase64Text(encoded: string): string {
  let base64 = encoded.replace(/-/g, '+').replace(/_/g, '/');
  while (base64.length % 4 !== 0) base64 += '=';
  let binary: string;
  try {
    binary = atob(base64);
  } catch (error) {
    throw new ProvisioningError(`Invalid base64 payload: ${errorMessage(error)}`, 'invalid_qr', {
      key: 'setup.provisioning.errorBase64',
    });
  }
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  return new TextDecoder('utf-8').decode(bytes);
}

/**
 * Reads a scanned, pasted or dropped payload into a checked full-key payload. Raises a
 * ProvisioningError whose message says what is wrong.
 */
export function parseProvisioningPayload(text: string): ProvisioningPayload {
  const trimmed = text.trim();
  if (trimmed === '') throw new ProvisioningError('Empty payload', 'invalid_qr', { key: 'setup.provisioning.errorEmpty' });

  if (trimmed.startsWith('{')) {
    return validateProvisioningPayload(expandCompactPayload(parseJson(trimmed, 'Invalid JSON: ', 'setup.provisioning.errorJson')));
  }
  if (!trimmed.startsWith(PAYLOAD_PREFIX)) {
    throw new ProvisioningError(`Expected payload to start with "${PAYLOAD_PREFIX}"`, 'invalid_qr', {
      key: 'setup.provisioning.errorPrefix',
      values: { prefix: PAYLOAD_PREFIX },
    });
  }
  const rest = trimmed.slice(PAYLOAD_PREFIX.length);
  const separator = rest.indexOf(':');
  if (separator < 0) {
    throw new ProvisioningError('Malformed QR: missing version separator', 'invalid_qr', {
      key: 'setup.provisioning.errorQrSeparator',
    });
  }

  const versionText = rest.slice(0, separator);
  if (Number(versionText) !== SUPPORTED_VERSION) {
    throw new ProvisioningError(`Unsupported QR version ${versionText}`, 'unsupported_version', {
      key: 'setup.provisioning.errorQrVersion',
      values: { version: versionText },
    });
  }
  const json = decodeBase64Text(rest.slice(separator + 1));
  return validateProvisioningPayload(
    expandCompactPayload(parseJson(json, 'Invalid JSON in QR: ', 'setup.provisioning.errorJsonInQr')),
  );
}
