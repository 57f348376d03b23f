import { describe, expect, it } from 'vitest';
import { createFieldBurst, type FieldBurst } from './fieldBurst';

const CODE = 'QXV:1:i:10000000-0000-4000-8000-000000000101';

/**
 * Types `text` into a field holding `start`, `gap` ms apart, as the web view would: a held
 * character stays out of the field, a passing one first puts the held ones back. Returns what
 * Enter gave, what the field holds before Enter and what was held back at that moment.
 */
function type(start: string, text: string, gap: number, enterGap = gap, burst: FieldBurst = createFieldBurst(() => 100)) {
  let field = start;
  let time = 1000;
  for (const ch of text) {
    const step = burst.key(ch, time, field);
    if (step.kind === 'pass') field += burst.takeHeld() + ch;
    else expect(step.kind).toBe('hold');
    time += gap;
  }
  const enter = burst.key('Enter', time - gap + enterGap, field);
  return { enter, field, held: burst.takeHeld() };
}

describe('label bursts in the renter field', () => {
  it.each([
    ['a label burst into an empty field', '', CODE, 8, { kind: 'scan', code: CODE, textBefore: '' }],
    ['a label burst after hand-typed text keeps that text', 'Zo', CODE, 8, { kind: 'scan', code: CODE, textBefore: 'Zo' }],
    ['a scanner with ";" separators and upper case', '', CODE.replace(/:/g, ';').toUpperCase(), 8, { kind: 'scan', code: CODE.replace(/:/g, ';').toUpperCase(), textBefore: '' }],
    ['a name typed quickly is no label', '', 'Zoe Muller', 8, { kind: 'pass' }],
    ['a short code burst is no label', '', 'RAD-001', 8, { kind: 'pass' }],
    ['a label typed by hand is left to the field', '', CODE, 180, { kind: 'pass' }],
  ])('%s', (_case, start, text, gap, expected) => {
    expect(type(start, text, gap).enter).toEqual(expected);
  });

  it('a late Enter after the burst is a person’s Enter', () => {
    expect(type('', CODE, 8, 500).enter).toEqual({ kind: 'pass' });
  });

  it('Backspace inside a burst breaks it', () => {
    const burst = createFieldBurst(() => 100);
    let time = 0;
    for (const ch of CODE.slice(0, 10)) burst.key(ch, (time += 5), '');
    burst.key('Backspace', (time += 5), '');
    for (const ch of CODE.slice(10)) burst.key(ch, (time += 5), '');
    expect(burst.key('Enter', (time += 5), '')).toEqual({ kind: 'pass' });
  });
});

describe('characters held back during a burst', () => {
  it('only the first character of a burst reaches the field; a label takes the rest with it', () => {
    const { enter, field, held } = type('Zo', CODE, 8);
    expect(field).toBe(`Zo${CODE[0]}`);
    expect(enter).toMatchObject({ kind: 'scan', textBefore: 'Zo' });
    expect(held).toBe('');
  });

  it('a burst that is no label is given back whole and in order', () => {
    const { enter, field, held } = type('', 'Zoe Muller', 8);
    expect(enter.kind).toBe('pass');
    expect(field + held).toBe('Zoe Muller');
  });

  it('Shift pressed for upper-case characters keeps the burst held', () => {
    const burst = createFieldBurst(() => 100);
    const keys = [...CODE.toUpperCase()].flatMap((ch) => (/[A-Z:]/.test(ch) ? ['Shift', ch] : [ch]));
    const kinds = keys.map((key, i) => burst.key(key, 1000 + i * 4, '').kind);
    expect(kinds.slice(0, 3)).toEqual(['modifier', 'pass', 'modifier']);
    expect(new Set(kinds.slice(3))).toEqual(new Set(['modifier', 'hold']));
    expect(burst.key('Enter', 1000 + keys.length * 4, CODE[0])).toMatchObject({ kind: 'scan', code: CODE.toUpperCase() });
  });

  it('typing by hand holds nothing back', () => {
    const { field, held } = type('', 'Zoe', 120);
    expect([field, held]).toEqual(['Zoe', '']);
  });

  it('a burst starting while characters are still held counts them as text before it', () => {
    const burst = createFieldBurst(() => 100);
    // "ab" fast: "b" held and not given back yet when the label burst starts 150 ms later.
    expect(burst.key('a', 0, '').kind).toBe('pass');
    expect(burst.key('b', 10, 'a').kind).toBe('hold');
    let time = 160;
    let field = 'a';
    for (const ch of CODE) {
      if (burst.key(ch, time, field).kind === 'pass') field += burst.takeHeld() + ch;
      time += 8;
    }
    expect(burst.key('Enter', time, field)).toEqual({ kind: 'scan', code: CODE, textBefore: 'ab' });
  });
});
