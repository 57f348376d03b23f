import { describe, expect, it } from 'vitest';
import { drawLabel, pngLayout, type LabelCanvasContext } from './renderLabelPng';

/**
 * A canvas context that records what is drawn; a character is 10 pixels wide, or as wide as
 * `perChar` says for the pixel size of the current font.
 */
function recordingContext(perChar: (px: number) => number = () => 10) {
  const calls: unknown[][] = [];
  const ctx = {
    fillStyle: '',
    font: '',
    textAlign: 'left',
    textBaseline: 'alphabetic',
    imageSmoothingEnabled: true,
    fillRect(...args: number[]) {
      calls.push(['fillRect', this.fillStyle, ...args]);
    },
    fillText(text: string, x: number, y: number, maxWidth?: number) {
      calls.push(['fillText', text, x, y, maxWidth, this.font, this.fillStyle, this.textAlign, this.textBaseline]);
    },
    drawImage(_image: unknown, ...args: number[]) {
      calls.push(['drawImage', this.imageSmoothingEnabled, ...args]);
    },
    measureText(text: string) {
      return { width: Array.from(text).length * perChar(Number(/(\d+)px/.exec(this.font)?.[1])) } as TextMetrics;
    },
  };
  return { ctx: ctx as unknown as LabelCanvasContext, calls };
}

const image = {} as CanvasImageSource;
const texts = (calls: unknown[][]) => calls.filter((c) => c[0] === 'fillText');

describe('drawLabel', () => {
  it('draws a landscape label where the layout puts it', () => {
    const { ctx, calls } = recordingContext();
    drawLabel(ctx, image, pngLayout(90, 29, true), { name: 'Perceuse', code: 'PERC-004', labelType: 'renter' });
    expect(calls[0]).toEqual(['fillRect', '#ffffff', 0, 0, 1063, 343]);
    expect(calls).toContainEqual(['drawImage', false, 30, 23, 298, 298]);
    expect(calls).toContainEqual(['fillRect', '#999999', 352, 12, 7, 319]);
    expect(texts(calls).map((c) => [c[1], c[2], c[3], c[6], c[7], c[8]])).toEqual([
      ['👤 BÉNÉVOLE', 383, 88, '#888888', 'left', 'top'],
      ['Perceuse', 383, 116, '#000000', 'left', 'top'],
      ['PERC-004', 383, 202, '#222222', 'left', 'top'],
      ['KELVORA', 1033, 296, '#999999', 'right', 'top'],
    ]);
    expect(texts(calls)[1][5]).toMatch(/^bold 79px .*sans-serif$/);
    expect(texts(calls)[2][5]).toMatch(/^bold 54px .*monospace$/);
    expect(ctx.imageSmoothingEnabled).toBe(true);
  });

  it('cuts a landscape name that is wider than two lines of the text column', () => {
    const { ctx, calls } = recordingContext();
    const name = 'x'.repeat(200); // 2000 px against two lines of a 650 px column, whatever the size
    drawLabel(ctx, image, pngLayout(90, 29, false), { name, code: '' });
    expect(texts(calls).map((c) => c[1])).toEqual(['📦 ARTICLE', 'x'.repeat(65), `${'x'.repeat(64)}…`, 'KELVORA']);
  });

  it('draws a column label left-aligned with squeezed texts and a renter brand', () => {
    const { ctx, calls } = recordingContext();
    drawLabel(ctx, image, pngLayout(50, 50, true), { name: 'Talkie 12', code: 'TK-12', labelType: 'renter' });
    expect(calls).toContainEqual(['drawImage', false, 163, 24, 266, 266]);
    expect(calls.filter((c) => c[0] === 'fillRect')).toHaveLength(1);
    expect(texts(calls).map((c) => c.slice(1, 5).concat(c[7]))).toEqual([
      ['Talkie 12', 24, 302, 543, 'left'],
      ['TK-12', 24, 397, 543, 'left'],
      ['👤 KELVORA', 567, 538, undefined, 'right'],
    ]);
  });
});

describe('drawLabel with a long name', () => {
  // Characters a little over half as wide as the font is high, as in the labels' bold sans-serif.
  const perChar = (px: number) => px * 0.55;
  const ZOE = 'Zoé Müller-Lefèvre de la Grande-Fontaine';

  it.each([
    // label, name, code, lines drawn
    ['90 × 29', 'Perceuse', 'PERC-004', ['Perceuse']],
    ['90 × 29', ZOE, '', ['Zoé Müller-Lefèvre', 'de la Grande-Fontaine']],
    ['90 × 29', ZOE, 'QXV-0004', ['Zoé Müller-Lefèvre', 'de la Grande-Fontaine']],
    ['50 × 50', ZOE, 'QXV-0004', ['Zoé Müller-Lefèvre', 'de la Grande-Fontaine']],
    ['62 × 100', 'Rallonge électrique enrouleur 25 m IP44', 'ITM-RAL-005', ['Rallonge électrique', 'enrouleur 25 m IP44']],
  ])('a %s label shows %j whole (code %j)', (size, name, code, lines) => {
    const [widthMm, heightMm] = size.split(' × ').map(Number);
    const layout = pngLayout(widthMm, heightMm, code !== '');
    const { ctx, calls } = recordingContext(perChar);
    drawLabel(ctx, image, layout, { name, code, labelType: 'renter' });

    const nameCalls = texts(calls).filter((c) => c[6] === '#000000');
    expect(nameCalls.map((c) => c[1])).toEqual(lines);
    const px = Number(/(\d+)px/.exec(nameCalls[0][5] as string)![1]);
    expect(px).toBeLessThanOrEqual(layout.name.px);
    for (const [, text] of nameCalls) expect(Array.from(text as string).length * perChar(px)).toBeLessThanOrEqual(layout.text.width);
    // Each line under the one before, the code under the last, all of it above the brand line.
    const tops = nameCalls.map((c) => c[3] as number);
    for (let i = 1; i < tops.length; i++) expect(tops[i]).toBeGreaterThanOrEqual(tops[i - 1] + px);
    const codeCall = texts(calls).find((c) => c[6] === '#222222');
    const bottom = codeCall ? (codeCall[3] as number) + layout.code!.px : tops.at(-1)! + px;
    if (codeCall) expect(codeCall[3]).toBeGreaterThanOrEqual(tops.at(-1)! + px);
    expect(bottom).toBeLessThanOrEqual(layout.brand.y);
  });
});
