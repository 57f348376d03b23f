import { describe, expect, it } from 'vitest';
import { drawLabel, pngLayout, type LabelCanvasContext } from './renderLabelPng';

/** A canvas context that records what is drawn; a text is 10 pixels per character wide. */
function recordingContext() {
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
    measureText: (text: string) => ({ width: Array.from(text).length * 10 }) as TextMetrics,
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

  it('cuts a landscape name that is wider than the text column', () => {
    const { ctx, calls } = recordingContext();
    const name = 'x'.repeat(80); // 800 px against a 650 px column
    drawLabel(ctx, image, pngLayout(90, 29, false), { name, code: '' });
    const drawn = texts(calls)[1][1] as string;
    expect(drawn).toBe(`${'x'.repeat(64)}…`);
    expect(texts(calls).map((c) => c[1])).toEqual(['📦 ARTICLE', drawn, 'KELVORA']);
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
