import { describe, expect, it } from 'vitest';
import { createFieldBurst } from './fieldBurst';

const CODE = 'QXV:1:i:10000000-0000-4000-8000-000000000101';

/** Types `text` into a field holding `start`, `gap` ms apart, then Enter; returns what Enter gave. */
function type(start: string, text: string, gap: number, enterGap = gap) {
  const burst = createFieldBurst(() => 100);
  let field = start;
  let time = 1000;
  for (const ch of text) {
    expect(burst.key(ch, time, field)).toBeNull();
    field += ch;
    time += gap;
  }
  return burst.key('Enter', time - gap + enterGap, field);
}

describe('label bursts in the renter field', () => {
  it.each([
    ['a label burst into an empty field', '', CODE, 8, { code: CODE, textBefore: '' }],
    ['a label burst after hand-typed text keeps that text', 'Zo', CODE, 8, { code: CODE, textBefore: 'Zo' }],
    ['a scanner with ";" separators and upper case', '', CODE.replace(/:/g, ';').toUpperCase(), 8, { code: CODE.replace(/:/g, ';').toUpperCase(), textBefore: '' }],
    ['a name typed quickly is no label', '', 'Zoe Muller', 8, null],
    ['a short code burst is no label', '', 'RAD-001', 8, null],
    ['a label typed by hand is left to the field', '', CODE, 180, null],
  ])('%s', (_case, start, text, gap, expected) => {
    expect(type(start, text, gap)).toEqual(expected);
  });

  it('a late Enter after the burst is a person’s Enter', () => {
    expect(type('', CODE, 8, 500)).toBeNull();
  });

  it('Backspace inside a burst breaks it', () => {
    const burst = createFieldBurst(() => 100);
    let time = 0;
    for (const ch of CODE.slice(0, 10)) burst.key(ch, (time += 5), '');
    burst.key('Backspace', (time += 5), '');
    for (const ch of CODE.slice(10)) burst.key(ch, (time += 5), '');
    expect(burst.key('Enter', (time += 5), '')).toBeNull();
  });
});
