import { describe, expect, it } from 'vitest';
import { displayCode, escapeHtml, fitName, isUuid, labelSizes, nameFloorPt, type NameRoom } from './labelLayout';
import { fitWithEllipsis, pngLayout } from './renderLabelPng';
import { scanCodeFor } from '../labelTarget';

const UUID = '3F2504E0-4F89-41D3-9A0C-0305E82C3301';

describe('label texts', () => {
  it('escapes markup characters, ampersand first, and leaves the single quote', () => {
    expect(escapeHtml('<b a="1">R&D</b> l\'outil')).toBe('&lt;b a=&quot;1&quot;&gt;R&amp;D&lt;/b&gt; l\'outil');
    expect(escapeHtml('&lt;')).toBe('&amp;lt;');
    expect(escapeHtml(undefined)).toBe('');
  });

  it.each([
    [UUID, true],
    [UUID.toLowerCase(), true],
    [` ${UUID}`, false],
    [UUID.replace(/-/g, ''), false],
    ['3F2504E0-4F89-41D3-9A0C-0305E82C330G', false],
    ['PERC-004', false],
  ])('isUuid(%j) is %s', (text, expected) => {
    expect(isUuid(text)).toBe(expected);
  });

  it.each([
    ['PERC-004', 'PERC-004'],
    [UUID, ''],
    ['', ''],
    [null, ''],
  ])('display code of %j is %j', (code, expected) => {
    expect(displayCode(code)).toBe(expected);
  });

  it.each([
    ['renter', 'c'],
    ['item', 'i'],
    ['variant', 'v'],
  ] as const)('a %s label encodes kind %s with the lower-case uuid', (type, kind) => {
    expect(scanCodeFor({ uuid: UUID, type })).toBe(`QXV:1:${kind}:${UUID.toLowerCase()}`);
  });
});

describe('label sizes', () => {
  it.each([
    // width, height, landscape, QR mm, name pt, code pt
    [90, 29, true, 25.200000000000003, 18.85, 13],
    [50, 50, false, 22.5, 20, 14],
    [29, 90, false, 25, 12, 10],
    [62, 100, false, 45, 20, 14],
    [100, 50, true, 28.000000000000004, 28, 20],
    [40, 12, true, 10, 14, 10],
  ])('%d × %d mm', (w, h, landscape, qrMm, namePt, codePt) => {
    expect(labelSizes(w, h)).toEqual({
      landscape,
      qrMm,
      namePt,
      codePt,
      badgePt: landscape ? 5 : null,
      brandPt: 7,
    });
  });
});

describe('300 dpi geometry', () => {
  it('lays out the default 90 × 29 mm label', () => {
    const withCode = pngLayout(90, 29, true);
    expect(withCode).toMatchObject({
      width: 1063,
      height: 343,
      qr: { x: 30, y: 23, width: 298, height: 298 },
      separator: { x: 352, y: 12, width: 7, height: 319 },
      text: { x: 383, width: 650 },
      badge: { x: 383, y: 88, px: 21 },
      name: { x: 383, y: 116, px: 79 },
      code: { x: 383, y: 202, px: 54 },
      brand: { x: 1033, y: 296, px: 29 },
    });
    const withoutCode = pngLayout(90, 29, false);
    expect(withoutCode.badge?.y).toBe(118);
    expect(withoutCode.code).toBeNull();
  });

  it('lays out a square label as a column', () => {
    expect(pngLayout(50, 50, true)).toMatchObject({
      landscape: false,
      width: 591,
      height: 591,
      qr: { x: 163, y: 24, width: 266, height: 266 },
      separator: null,
      badge: null,
      text: { x: 24, width: 543 },
      name: { x: 24, y: 302, px: 83 },
      code: { x: 24, y: 397, px: 58 },
      brand: { x: 567, y: 538, px: 29 },
    });
  });

  it('lays out a portrait label as a column', () => {
    expect(pngLayout(29, 90, false)).toMatchObject({
      width: 343,
      height: 1063,
      qr: { x: 24, y: 24, width: 295 },
      name: { px: 50 },
      code: null,
    });
  });

  it('cuts a name with an ellipsis until it fits, never below one character', () => {
    const measure = (text: string) => Array.from(text).length * 10;
    expect(fitWithEllipsis('Perceuse', 80, measure)).toBe('Perceuse');
    expect(fitWithEllipsis('Perceuse Bosch', 80, measure)).toBe('Perceus…');
    expect(fitWithEllipsis('Perceuse', 5, measure)).toBe('P…');
    // An astral character is cut whole, never split in half.
    expect(fitWithEllipsis('ab📦cd', 40, measure)).toBe('ab📦…');
  });
});

describe('a name set in its room', () => {
  // One unit per character and per size step: "abc" at size 10 is 30 wide.
  const measure = (text: string, size: number) => Array.from(text).length * size;
  const room = (width: number, lines: number, size = 10, minSize = 6): NameRoom => ({ width, linesAt: () => lines, size, minSize, step: 1 });

  it.each<[string, string, NameRoom, { size: number; lines: string[] }]>([
    ['one line when it fits', 'Perceuse', room(100, 2), { size: 10, lines: ['Perceuse'] }],
    ['two lines at the usual size, the longer as short as can be', 'Zoé Müller-Lefèvre de la Grande-Fontaine', room(220, 2), { size: 10, lines: ['Zoé Müller-Lefèvre', 'de la Grande-Fontaine'] }],
    ['a smaller size when two lines at the usual one are too narrow', 'Zoé Müller-Lefèvre de la Grande-Fontaine', room(170, 2), { size: 8, lines: ['Zoé Müller-Lefèvre', 'de la Grande-Fontaine'] }],
    ['a break after a hyphen when it balances the lines best', 'Zoé Müller-Lefèvre', room(120, 2), { size: 10, lines: ['Zoé Müller-', 'Lefèvre'] }],
    ['a smaller size on one line where a second line has no room', 'Perceuse Bosch', room(100, 1), { size: 7, lines: ['Perceuse Bosch'] }],
    ['first line whole and "…" where a third line would start', 'Groupe électrogène Honda EU22i avec rallonge', room(120, 2), { size: 6, lines: ['Groupe électrogène', 'Honda EU22i avec ra…'] }],
    ['a word longer than a line cut between its characters', 'Rallongeélectriqueenrouleur', room(60, 2), { size: 6, lines: ['Rallongeél', 'ectriquee…'] }],
    ['one line with "…" where only one line has room', 'Perceuse Bosch GSR', room(60, 1), { size: 6, lines: ['Perceuse …'] }],
  ])('%s', (_case, name, where, expected) => {
    expect(fitName(name, where, measure)).toMatchObject(expected);
  });

  it('says whether a space stood where the name was broken', () => {
    expect(fitName('Zoé Müller-Lefèvre de la Grande-Fontaine', room(220, 2), measure).spaced).toBe(true);
    expect(fitName('Zoé Müller-Lefèvre', room(120, 2), measure).spaced).toBe(false);
  });

  it.each([
    [18.85, 8.4825],
    [12, 8],
    [7, 7],
  ])('a name of %d pt shrinks to %d pt at the most', (namePt, floor) => {
    expect(nameFloorPt(namePt)).toBeCloseTo(floor, 6);
  });
});
