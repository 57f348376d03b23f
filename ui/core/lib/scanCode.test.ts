import { describe, expect, it } from 'vitest';
import { isLabelCode, normalizeScanCode } from './scanCode';

const UUID = '3F2504E0-4F89-11D3-9A0C-0305E82C3301';
const uuid = UUID.toLowerCase();

describe('normalizeScanCode', () => {
  it.each([
    ['canonical form stays', `QXV:1:i:${uuid}`, `QXV:1:i:${uuid}`],
    ['upper-case kind and identifier', `QXV:1:I:${UUID}`, `QXV:1:i:${uuid}`],
    ['lower-case prefix, ";" separators', `qxv;1;v;${UUID}`, `QXV:1:v:${uuid}`],
    ['"|" separators', `QXV|1|c|${uuid}`, `QXV:1:c:${uuid}`],
    ['mixed separators', `qXv:1;i|${UUID}`, `QXV:1:i:${uuid}`],
    ['identifier without 8-4-4-4-12 grouping', `QXV:1:i:${'a'.repeat(32)}----`, `QXV:1:i:${'a'.repeat(32)}----`],
    ['trailing carriage return', `QXV:1:i:${UUID}\r`, `QXV:1:i:${uuid}`],
    ['leading byte-order mark', `\uFEFFQXV:1:i:${UUID}`, `QXV:1:i:${uuid}`],
    ['embedded control characters', `QX\u0002V:1:i:${UUID}\u007F`, `QXV:1:i:${uuid}`],
    ['surrounding white space', `  QXV:1:i:${UUID}\t `, `QXV:1:i:${uuid}`],
    ['format version 2 is not ours', ` QXV:2:i:${UUID} `, `QXV:2:i:${UUID}`],
    ['35-character identifier', `QXV:1:i:${UUID.slice(1)}`, `QXV:1:i:${UUID.slice(1)}`],
    ['37-character identifier', `QXV:1:i:${UUID}0`, `QXV:1:i:${UUID}0`],
    // U+017F folds to "s" under full Unicode case folding; it is not an ASCII letter.
    ['non-ASCII kind letter', `QXV:1:\u017F:${UUID}`, `QXV:1:\u017F:${UUID}`],
    ['two-letter kind', `QXV:1:ii:${UUID}`, `QXV:1:ii:${UUID}`],
    ['non-hex identifier', `QXV:1:i:${'G'.repeat(36)}`, `QXV:1:i:${'G'.repeat(36)}`],
    ["an item's own code keeps its case", 'PER-001', 'PER-001'],
    ['empty text', '\u0000 ', ''],
  ])('%s', (_case, raw, expected) => {
    expect(normalizeScanCode(raw)).toBe(expected);
  });
});

describe('isLabelCode', () => {
  it.each([
    [`QXV:1:i:${uuid}`, true],
    [`qxv;1;V;${UUID}\r`, true],
    [`QXV|1|c|${uuid}`, true],
    [`QXV:1:x:${uuid}`, false],
    [`QXV:2:i:${uuid}`, false],
    ['RAD-001', false],
    ['Zoé', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(isLabelCode(text)).toBe(expected);
  });
});
