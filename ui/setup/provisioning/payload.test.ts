import { describe, expect, it } from 'vitest';
import { DEFAULT_API_BASE_URL } from '../../core/config/buildSettings';
import {
  expandCompactPayload,
  parseProvisioningPayload,
  ProvisioningError,
  validateProvisioningPayload,
  type ProvisioningErrorCode,
} from './payload';

const base = { version: 1, apiBaseUrl: 'https://inventory.example/api/v1', apiToken: 'tok-123' };

const b64 = (value: unknown) => Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64');
const b64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');
const prefixed = (value: unknown, version = '1') => `QXV-CFG:${version}:${b64(value)}`;

function failure(run: () => unknown): ProvisioningError {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(ProvisioningError);
    return error as ProvisioningError;
  }
  throw new Error('expected a ProvisioningError');
}

describe('parseProvisioningPayload refuses', () => {
  it.each<[string, string, string | RegExp, ProvisioningErrorCode]>([
    ['white space only', '  \n ', 'Empty payload', 'invalid_qr'],
    ['broken raw JSON', '{"version": 1,', /^Invalid JSON: \S/, 'invalid_json'],
    ['a lower-case prefix', `qxv-cfg:1:${b64(base)}`, 'Expected payload to start with "QXV-CFG:"', 'invalid_qr'],
    ['a JSON array', '[1]', 'Expected payload to start with "QXV-CFG:"', 'invalid_qr'],
    ['the prefix without a version separator', 'QXV-CFG:1', 'Malformed QR: missing version separator', 'invalid_qr'],
    ['prefix version 2', prefixed(base, '2'), 'Unsupported QR version 2', 'unsupported_version'],
    ['a prefix version that is no number', prefixed(base, 'one'), 'Unsupported QR version one', 'unsupported_version'],
    ['payload version 2', prefixed({ ...base, version: 2 }), 'Unsupported provisioning version 2 (expected 1)', 'unsupported_version'],
    ['letters outside Base64', 'QXV-CFG:1:ab$d', /^Invalid base64 payload: \S/, 'invalid_qr'],
    ['Base64 of something that is not JSON', `QXV-CFG:1:${b64('not json')}`, /^Invalid JSON in QR: \S/, 'invalid_json'],
    ['nothing after the version', 'QXV-CFG:1:', /^Invalid JSON in QR: /, 'invalid_json'],
  ])('%s', (_, text, message, code) => {
    const error = failure(() => parseProvisioningPayload(text));
    if (typeof message === 'string') expect(error.message).toBe(message);
    else expect(error.message).toMatch(message);
    expect(error.code).toBe(code);
  });
});

describe('validateProvisioningPayload', () => {
  it.each<[string, unknown, string]>([
    ['null', null, 'Payload must be a JSON object'],
    ['an array', [base], 'Payload must be a JSON object'],
    ['no version', { ...base, version: undefined }, 'Missing numeric `version`'],
    ['a version given as text', { ...base, version: '1' }, 'Missing numeric `version`'],
    ['no base URL', { ...base, apiBaseUrl: undefined }, '`apiBaseUrl` must be an http(s) URL'],
    ['a base URL of another scheme', { ...base, apiBaseUrl: 'ftp://inventory.example' }, '`apiBaseUrl` must be an http(s) URL'],
    ['an empty token', { ...base, apiToken: '' }, '`apiToken` is required'],
    ['a PIN with a letter', { ...base, pin: '12a4' }, '`pin` must be a numeric string'],
    ['a PIN given as a number', { ...base, pin: 1234 }, '`pin` must be a numeric string'],
    ['a PIN of nine digits', { ...base, pin: '123456789' }, '`pin` must be a numeric string'],
    ['a PIN of null', { ...base, pin: null }, '`pin` must be a numeric string'],
    ['language "de"', { ...base, language: 'de' }, '`language` must be "fr" or "en"'],
    ['theme "blue"', { ...base, theme: 'blue' }, '`theme` must be "light", "dark", or "system"'],
    ['negative auto logout', { ...base, autoLogoutMinutes: -1 }, '`autoLogoutMinutes` must be a non-negative number'],
    ['auto logout as text', { ...base, autoLogoutMinutes: '5' }, '`autoLogoutMinutes` must be a non-negative number'],
    ['scanner flag as text', { ...base, scannerEnabled: 'yes' }, '`scannerEnabled` must be a boolean'],
    ['sound flag as 1', { ...base, soundEnabled: 1 }, '`soundEnabled` must be a boolean'],
    ['auto split null', { ...base, autoSplitConsumptionFromRental: null }, '`autoSplitConsumptionFromRental` must be a boolean'],
    ['rental status "done"', { ...base, initialRentalStatus: 'done' }, '`initialRentalStatus` must be "in_treatment" or "ongoing"'],
    ['synonyms as a number', { ...base, searchSynonyms: 5 }, '`searchSynonyms` must be a string'],
    ['a printer with only a width', { ...base, printer: { widthMm: 62 } }, '`printer.name` must be a string'],
    ['a printer of null', { ...base, printer: null }, '`printer.name` must be a string'],
    ['screens as an array', { ...base, screens: [] }, '`screens` must be an object'],
    ['screens of null', { ...base, screens: null }, '`screens` must be an object'],
    ['a screen named returns', { ...base, screens: { returns: true } }, 'Unknown screen key "returns"'],
    ['a screen flag as text', { ...base, screens: { cockpit: 'yes' } }, '`screens.cockpit` must be a boolean'],
    // Members are checked in their order, name before value.
    ['a bad flag before an unknown name', { ...base, screens: { sale: 1, returns: true } }, '`screens.sale` must be a boolean'],
    // The first failing check wins.
    ['a bad URL and an empty token', { ...base, apiBaseUrl: 'x', apiToken: '' }, '`apiBaseUrl` must be an http(s) URL'],
  ])('refuses %s', (_, payload, message) => {
    const error = failure(() => validateProvisioningPayload(payload));
    expect(error.message).toBe(message);
    expect(error.code).toBe('invalid_shape');
  });

  it('gives back the very object it was handed, unknown members and unchecked fields included', () => {
    const payload = { ...base, pin: '12345678', extra: { any: 1 }, kioskOnLaunch: 'yes', printer: { name: '', widthMm: 'x' } };
    expect(validateProvisioningPayload(payload)).toBe(payload);
    expect(validateProvisioningPayload({ ...base, pin: '' })).toBeTruthy();
  });
});

describe('parseProvisioningPayload accepts', () => {
  // Chosen so that its standard Base64 holds "+", "/" and "=" padding.
  const payload = { ...base, searchSynonyms: 'scie: ~~~ ??? é' };
  const standard = b64(payload);

  it('standard and URL-safe Base64, with or without padding, and raw JSON', () => {
    expect(standard).toMatch(/[+/]/);
    expect(standard).toMatch(/=$/);
    const urlSafe = b64url(payload);
    expect(urlSafe).not.toMatch(/[+/=]/);
    for (const text of [`QXV-CFG:1:${standard}`, `  QXV-CFG:1:${urlSafe}\n`, `\t${JSON.stringify(payload)} `]) {
      expect(parseProvisioningPayload(text)).toEqual(payload);
    }
  });

  it('replaces malformed UTF-8 instead of failing', () => {
    const bytes = Buffer.concat([Buffer.from('{"v":1,"t":"a'), Buffer.from([0xff]), Buffer.from('b"}')]);
    expect(parseProvisioningPayload(`QXV-CFG:1:${bytes.toString('base64')}`).apiToken).toBe('a\uFFFDb');
  });

  it('compact keys in either form: the default base URL when none is given', () => {
    const compact = { v: 1, t: 'tok', p: '1234' };
    const expected = { version: 1, apiBaseUrl: DEFAULT_API_BASE_URL, apiToken: 'tok', pin: '1234' };
    expect(parseProvisioningPayload(JSON.stringify(compact))).toEqual(expected);
    expect(parseProvisioningPayload(`QXV-CFG:1:${b64url(compact)}`)).toEqual(expected);
  });
});

describe('expandCompactPayload', () => {
  const expand = (extra: Record<string, unknown>) =>
    expandCompactPayload({ v: 1, t: 'tok', ...extra }) as Record<string, unknown>;

  it('renames every key', () => {
    expect(
      expand({ u: 'http://x/api', p: '', k: true, sm: 80, se: false, l: 'en', ao: 5, so: 1, as: 0, sy: 'a: b' }),
    ).toEqual({
      version: 1,
      apiToken: 'tok',
      apiBaseUrl: 'http://x/api',
      pin: '',
      kioskOnLaunch: true,
      scannerTimeoutMs: 80,
      scannerEnabled: false,
      language: 'en',
      autoLogoutMinutes: 5,
      soundEnabled: true,
      autoSplitConsumptionFromRental: false,
      searchSynonyms: 'a: b',
    });
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['a flag that is not one is left out', { k: 'yes', se: null, so: 2 }, {}],
    ['theme letters', { th: 'l' }, { theme: 'light' }],
    ['theme letters', { th: 'd' }, { theme: 'dark' }],
    ['any other theme is system', { th: null }, { theme: 'system' }],
    ['rental status letter', { ir: 'o' }, { initialRentalStatus: 'ongoing' }],
    ['any other status is in treatment', { ir: 'x' }, { initialRentalStatus: 'in_treatment' }],
    ['printer letters, absent ones stay absent', { pr: { n: 'QL', w: 62 } }, { printer: { name: 'QL', widthMm: 62 } }],
    ['an empty printer is not expanded', { pr: 0 }, {}],
    ['a false printer is not expanded', { pr: false }, {}],
    ['screen flags', { sc: { c: 0, b: 1, s: true, m: false } }, { screens: { cockpit: false, bulkReturn: true, sale: true, consumption: false } }],
    ['missing or non-flag screen letters are left out', { sc: { c: 0, s: 'x' } }, { screens: { cockpit: false } }],
    ['a null screens value is not expanded', { sc: null }, {}],
  ])('%s', (_, extra, expected) => {
    expect(expand(extra)).toEqual({ version: 1, apiToken: 'tok', apiBaseUrl: DEFAULT_API_BASE_URL, ...expected });
  });

  it('a compact screens block with letters missing passes validation', () => {
    expect(validateProvisioningPayload(expand({ sc: { b: 0 } })).screens).toEqual({ bulkReturn: false });
  });

  it('a printer letter block without a name still fails on the name', () => {
    expect(failure(() => validateProvisioningPayload(expand({ pr: { w: 62 } }))).message).toBe('`printer.name` must be a string');
    expect(failure(() => validateProvisioningPayload(expand({ pr: true }))).message).toBe('`printer.name` must be a string');
  });

  it.each([
    ['a token given as a number', { v: 1, t: 5 }],
    ['a full apiToken member', { v: 1, t: 'tok', apiToken: 'x' }],
    ['a null apiBaseUrl member', { v: 1, t: 'tok', apiBaseUrl: null }],
    ['a text', 'tok'],
  ])('leaves alone a value that is not compact: %s', (_, value) => {
    expect(expandCompactPayload(value)).toBe(value);
  });
});
