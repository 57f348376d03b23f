import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isLabelCode, normalizeScanCode } from './scanCode';

// What the normaliser removes anywhere, and the white space it trims at both ends.
const removed = fc.constantFrom('\u0000', '\u0002', '\t', '\n', '\r', '\u001B', '\u001F', '\u007F', '\uFEFF');
const surrounding = fc.array(fc.constantFrom(' ', '\t', '\r', '\n', '\u00A0', '\u2003', '\u3000', '\uFEFF'), {
  maxLength: 3,
});

// A code printed on one of the kiosk's labels.
const labelCode = fc
  .record({ kind: fc.constantFrom('i', 'v', 'c'), uuid: fc.uuid() })
  .map(({ kind, uuid }) => `QXV:1:${kind}:${uuid.toLowerCase()}`);

/**
 * The code as a scanner may type it through another keyboard layout: each ":" read as ";" or
 * "|", any letter in either case, stray control characters between any two characters, white
 * space around.
 */
const typed = labelCode.chain((code) =>
  fc
    .record({
      separators: fc.array(fc.constantFrom(':', ';', '|'), { minLength: 3, maxLength: 3 }),
      upper: fc.array(fc.boolean(), { minLength: code.length, maxLength: code.length }),
      noise: fc.array(fc.option(removed, { nil: '' }), { minLength: code.length, maxLength: code.length }),
      before: surrounding,
      after: surrounding,
    })
    .map(({ separators, upper, noise, before, after }) => {
      let separator = 0;
      const body = [...code]
        .map((char, i) => {
          const shown = char === ':' ? separators[separator++] : upper[i] ? char.toUpperCase() : char.toLowerCase();
          return noise[i] + shown;
        })
        .join('');
      return { code, text: before.join('') + body + after.join('') };
    }),
);

// Any text, and texts close to a code so that the code paths are reached as often.
const anyText = fc.oneof(
  fc.string({ unit: 'binary' }),
  typed.map(({ text }) => text),
  fc
    .tuple(typed, fc.nat(), fc.string({ unit: 'binary', maxLength: 3 }))
    .map(([{ text }, at, insert]) => text.slice(0, at % (text.length + 1)) + insert + text.slice(at % (text.length + 1))),
);

describe('normalizeScanCode, for any text', () => {
  it('is idempotent', () => {
    fc.assert(
      fc.property(anyText, (text) => {
        const once = normalizeScanCode(text);
        expect(normalizeScanCode(once)).toBe(once);
      }),
    );
  });

  it('leaves no control character, byte-order mark or surrounding white space', () => {
    fc.assert(
      fc.property(anyText, (text) => {
        const out = normalizeScanCode(text);
        expect(out).not.toMatch(/[\u0000-\u001F\u007F\uFEFF]/);
        expect(out.trim()).toBe(out);
      }),
    );
  });

  it('keeps the case of a text that is no kiosk code', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary' }), (text) => {
        fc.pre(!/^\s*qxv/i.test(text.replace(/[\u0000-\u001F\u007F\uFEFF]/g, '')));
        const out = normalizeScanCode(text);
        expect(out).toBe(text.replace(/[\u0000-\u001F\u007F\uFEFF]/g, '').trim());
        expect(isLabelCode(text)).toBe(false);
      }),
    );
  });
});

describe('a label code typed through a keyboard layout', () => {
  it('comes back exact, and is a label code', () => {
    fc.assert(
      fc.property(typed, ({ code, text }) => {
        expect(normalizeScanCode(text)).toBe(code);
        expect(isLabelCode(text)).toBe(true);
      }),
    );
  });

  it('with any other kind letter or a changed identifier length is no label code', () => {
    fc.assert(
      fc.property(
        typed,
        fc.constantFrom('a', 'x', 'I1', ''),
        fc.constantFrom(-1, 1),
        ({ code }, kind, change) => {
          const [, , , uuid] = code.split(':');
          expect(isLabelCode(`QXV:1:${kind}:${uuid}`)).toBe(false);
          const resized = change < 0 ? uuid.slice(1) : `${uuid}0`;
          expect(isLabelCode(`QXV:1:${code[6]}:${resized}`)).toBe(false);
        },
      ),
    );
  });
});
