import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  parseProvisioningPayload,
  ProvisioningError,
  validateProvisioningPayload,
  type ProvisioningErrorCode,
  type ProvisioningPayload,
} from './payload';

const PARSE_CODES: ProvisioningErrorCode[] = ['invalid_qr', 'invalid_json', 'unsupported_version', 'invalid_shape'];

/** Runs `parse`: a checked payload, or a ProvisioningError with a known code and a message. */
function outcome(parse: () => ProvisioningPayload): ProvisioningPayload | ProvisioningError {
  try {
    return parse();
  } catch (error) {
    expect(error).toBeInstanceOf(ProvisioningError);
    const failure = error as ProvisioningError;
    expect(PARSE_CODES).toContain(failure.code);
    expect(failure.message.trim()).not.toBe('');
    return failure;
  }
}

const qr = (json: string) => `QXV-CFG:1:${Buffer.from(json, 'utf8').toString('base64')}`;
const qrUrlSafe = (json: string) => `QXV-CFG:1:${Buffer.from(json, 'utf8').toString('base64url')}`;

// Texts of any kind, lone surrogates included.
const text = fc.string({ unit: 'binary', maxLength: 20 });
const flag = fc.boolean();

/** A valid payload in full-key form, every optional field present or not. */
const fullPayload = fc.record(
  {
    version: fc.constant(1 as const),
    apiBaseUrl: fc.oneof(fc.webUrl(), text.map((rest) => `http${rest}`)),
    apiToken: fc.string({ unit: 'binary', minLength: 1, maxLength: 40 }),
    pin: fc.stringMatching(/^[0-9]{0,8}$/),
    kioskOnLaunch: flag,
    scannerTimeoutMs: fc.oneof(fc.nat(), fc.jsonValue()),
    scannerEnabled: flag,
    printer: fc.record(
      { name: text, widthMm: fc.oneof(fc.double({ min: 1, max: 500, noNaN: true }), fc.jsonValue()), heightMm: fc.nat() },
      { requiredKeys: ['name'] },
    ),
    language: fc.constantFrom('fr' as const, 'en' as const),
    theme: fc.constantFrom('light' as const, 'dark' as const, 'system' as const),
    autoLogoutMinutes: fc.oneof(fc.nat(), fc.double({ min: 0, max: 1e9, noNaN: true })),
    soundEnabled: flag,
    initialRentalStatus: fc.constantFrom('in_treatment' as const, 'ongoing' as const),
    autoSplitConsumptionFromRental: flag,
    searchSynonyms: text,
    screens: fc.record(
      { cockpit: flag, bulkReturn: flag, sale: flag, consumption: flag },
      { requiredKeys: [] },
    ),
  },
  { requiredKeys: ['version', 'apiBaseUrl', 'apiToken'] },
);

/**
 * The same payload with the short keys of configuration QR codes, written here key by key from
 * the full form (kioskOnLaunch only when it is a flag, which is all the short form can carry);
 * with `digits`, flags are written 1 and 0.
 */
function compact(p: ProvisioningPayload, digits: boolean): Record<string, unknown> {
  const flagged = (value: unknown) => (digits && typeof value === 'boolean' ? Number(value) : value);
  const out: Record<string, unknown> = { v: p.version, t: p.apiToken, u: p.apiBaseUrl };
  const renamed: [keyof ProvisioningPayload, string][] = [
    ['pin', 'p'],
    ['scannerTimeoutMs', 'sm'],
    ['language', 'l'],
    ['autoLogoutMinutes', 'ao'],
    ['searchSynonyms', 'sy'],
  ];
  const flags: [keyof ProvisioningPayload, string][] = [
    ['kioskOnLaunch', 'k'],
    ['scannerEnabled', 'se'],
    ['soundEnabled', 'so'],
    ['autoSplitConsumptionFromRental', 'as'],
  ];
  for (const [full, short] of renamed) if (p[full] !== undefined) out[short] = p[full];
  for (const [full, short] of flags) if (p[full] !== undefined) out[short] = flagged(p[full]);
  if (p.theme) out.th = { light: 'l', dark: 'd', system: 's' }[p.theme];
  if (p.initialRentalStatus) out.ir = p.initialRentalStatus === 'ongoing' ? 'o' : 't';
  if (p.printer) {
    const pr: Record<string, unknown> = { n: p.printer.name };
    if (p.printer.widthMm !== undefined) pr.w = p.printer.widthMm;
    if (p.printer.heightMm !== undefined) pr.h = p.printer.heightMm;
    out.pr = pr;
  }
  if (p.screens) {
    const letters = { cockpit: 'c', bulkReturn: 'b', sale: 's', consumption: 'm' } as const;
    out.sc = Object.fromEntries(Object.entries(p.screens).map(([screen, shown]) => [letters[screen as keyof typeof letters], flagged(shown)]));
  }
  return out;
}

/** What a reader of the written JSON gets: the payload as JSON carries it. */
const asJson = (value: unknown) => JSON.parse(JSON.stringify(value)) as unknown;

// Objects with the payload's keys, full and short, holding any JSON value.
const keyed = fc.dictionary(
  fc.constantFrom(
    'version', 'apiBaseUrl', 'apiToken', 'pin', 'language', 'theme', 'autoLogoutMinutes', 'scannerEnabled',
    'soundEnabled', 'autoSplitConsumptionFromRental', 'initialRentalStatus', 'searchSynonyms', 'printer', 'screens',
    'v', 't', 'u', 'p', 'k', 'sm', 'se', 'l', 'ao', 'so', 'as', 'sy', 'th', 'ir', 'pr', 'sc', '__proto__',
  ),
  fc.oneof(fc.jsonValue(), fc.constantFrom(1, 'tok', 'https://x.test', true, { n: 'QL' }, { c: 1, x: 0 })),
);

describe('parseProvisioningPayload, for any input', () => {
  it('gives a checked payload or a provisioning error, and nothing else', () => {
    const inputs = fc.oneof(
      fc.string({ unit: 'binary' }),
      fc.jsonValue().map((v) => JSON.stringify(v) ?? ''),
      keyed.map((v) => JSON.stringify(v)),
      keyed.map((v) => qr(JSON.stringify(v))),
      fc.string({ unit: 'binary' }).map((rest) => `QXV-CFG:${rest}`),
    );
    fc.assert(
      fc.property(inputs, (input) => {
        const result = outcome(() => parseProvisioningPayload(input));
        if (!(result instanceof ProvisioningError)) expect(validateProvisioningPayload(result)).toBe(result);
      }),
    );
  });

  it('checks any JSON value with a shape or version error only', () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), keyed), (value) => {
        const result = outcome(() => validateProvisioningPayload(value));
        if (result instanceof ProvisioningError) expect(['invalid_shape', 'unsupported_version']).toContain(result.code);
        else expect(result).toBe(value);
      }),
    );
  });
});

describe('a valid payload written and read back', () => {
  it('gives the same fields, as raw JSON or in a configuration QR code', () => {
    fc.assert(
      fc.property(fullPayload, (payload) => {
        const json = JSON.stringify(payload);
        for (const written of [json, ` ${json}\n`, qr(json), qrUrlSafe(json).replace(/=+$/, '')]) {
          expect(parseProvisioningPayload(written)).toEqual(asJson(payload));
        }
      }),
    );
  });

  it('gives the same fields when written with the short keys', () => {
    fc.assert(
      fc.property(fullPayload, fc.boolean(), (payload, digits) => {
        const short = JSON.stringify(compact(payload, digits));
        expect(parseProvisioningPayload(short)).toEqual(asJson(payload));
        expect(parseProvisioningPayload(qrUrlSafe(short))).toEqual(asJson(payload));
      }),
    );
  });
});
