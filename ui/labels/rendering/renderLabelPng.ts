// The image rendering of a label, drawn at 300 dpi for direct printing: same sizes as the HTML
// label, laid out in device pixels. Geometry (`pngLayout`) and drawing (`drawLabel`) are apart
// so the geometry can be checked without a canvas.
import {
  CODE_FONTS,
  NAME_FONTS,
  brandText,
  labelSizes,
  typeBadge,
  type LabelInput,
  type LabelType,
} from './labelLayout';

export const DPI = 300;
export const ELLIPSIS = '\u2026';

/** Millimetres to device pixels at 300 dpi. */
export const mmToPx = (mm: number) => Math.round((mm / 25.4) * DPI);
/** Points to device pixels at 300 dpi. */
export const ptToPx = (pt: number) => Math.round((pt * DPI) / 72);

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface TextLine {
  x: number;
  y: number;
  px: number;
}

export interface PngLayout {
  landscape: boolean;
  width: number;
  height: number;
  qr: Rect;
  separator: Rect | null;
  /** Left edge and width the texts may use. */
  text: { x: number; width: number };
  badge: TextLine | null;
  name: TextLine;
  code: TextLine | null;
  /** The brand line is right-aligned: `x` is where it ends. */
  brand: TextLine;
}

export function pngLayout(widthMm: number, heightMm: number, hasCode: boolean): PngLayout {
  const sizes = labelSizes(widthMm, heightMm);
  const width = mmToPx(widthMm);
  const height = mmToPx(heightMm);
  const q = mmToPx(sizes.qrMm);
  const namePx = ptToPx(sizes.namePt);
  const codePx = ptToPx(sizes.codePt);
  const brandPx = ptToPx(sizes.brandPt);

  if (sizes.landscape) {
    const p = mmToPx(2.5);
    const g = mmToPx(2);
    const b = mmToPx(1.5);
    const l = mmToPx(0.6);
    const badgePx = ptToPx(sizes.badgePt ?? 0);
    const separator = { x: p + q + g, y: mmToPx(1), width: mmToPx(0.6), height: height - 2 * mmToPx(1) };
    const textX = separator.x + separator.width + g;
    const blockHeight = badgePx + l + namePx + (hasCode ? l + codePx : 0);
    const top = Math.round((height - blockHeight) / 2);
    const nameY = top + badgePx + l;
    return {
      landscape: true,
      width,
      height,
      qr: { x: p, y: Math.round((height - q) / 2), width: q, height: q },
      separator,
      text: { x: textX, width: width - textX - p },
      badge: { x: textX, y: top, px: badgePx },
      name: { x: textX, y: nameY, px: namePx },
      code: hasCode ? { x: textX, y: nameY + namePx + l, px: codePx } : null,
      brand: { x: width - p, y: height - brandPx - b, px: brandPx },
    };
  }

  const m = mmToPx(2);
  const g = mmToPx(1);
  const nameY = m + q + g;
  return {
    landscape: false,
    width,
    height,
    qr: { x: Math.round((width - q) / 2), y: m, width: q, height: q },
    separator: null,
    text: { x: m, width: width - 2 * m },
    badge: null,
    name: { x: m, y: nameY, px: namePx },
    code: hasCode ? { x: m, y: nameY + namePx + g, px: codePx } : null,
    brand: { x: width - m, y: height - brandPx - m, px: brandPx },
  };
}

/** `text` cut at its end, with "…", until it fits `maxWidth` (or one character is left). */
export function fitWithEllipsis(text: string, maxWidth: number, measure: (text: string) => number): string {
  if (measure(text) <= maxWidth) return text;
  const chars = Array.from(text);
  while (chars.length > 1 && measure(chars.join('') + ELLIPSIS) > maxWidth) chars.pop();
  return chars.join('') + ELLIPSIS;
}

export type LabelCanvasContext = Pick<
  CanvasRenderingContext2D,
  'fillStyle' | 'font' | 'textAlign' | 'textBaseline' | 'imageSmoothingEnabled' | 'fillRect' | 'fillText' | 'drawImage' | 'measureText'
>;

/** Draws a label laid out by `pngLayout` onto `ctx`, the QR `image` already loaded. */
export function drawLabel(
  ctx: LabelCanvasContext,
  image: CanvasImageSource,
  layout: PngLayout,
  label: { name: string; code: string; labelType?: LabelType },
): void {
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, layout.width, layout.height);
  ctx.textBaseline = 'top';
  ctx.textAlign = 'left';

  // The QR is scaled without smoothing so its modules stay sharp; only for this drawing.
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(image, layout.qr.x, layout.qr.y, layout.qr.width, layout.qr.height);
  ctx.imageSmoothingEnabled = true;

  if (layout.landscape) {
    const sep = layout.separator!;
    ctx.fillStyle = '#999999';
    ctx.fillRect(sep.x, sep.y, sep.width, sep.height);

    const badge = layout.badge!;
    ctx.font = `${badge.px}px ${NAME_FONTS}`;
    ctx.fillStyle = '#888888';
    ctx.fillText(typeBadge(label.labelType).toUpperCase(), badge.x, badge.y);

    ctx.font = `bold ${layout.name.px}px ${NAME_FONTS}`;
    ctx.fillStyle = '#000000';
    const name = fitWithEllipsis(label.name, layout.text.width, (t) => ctx.measureText(t).width);
    ctx.fillText(name, layout.name.x, layout.name.y);

    if (layout.code && label.code) {
      ctx.font = `bold ${layout.code.px}px ${CODE_FONTS}`;
      ctx.fillStyle = '#222222';
      ctx.fillText(label.code, layout.code.x, layout.code.y);
    }
  } else {
    // The image leaves the texts left-aligned and lets the drawing call squeeze a long name.
    ctx.font = `bold ${layout.name.px}px ${NAME_FONTS}`;
    ctx.fillStyle = '#000000';
    ctx.fillText(label.name, layout.name.x, layout.name.y, layout.text.width);

    if (layout.code && label.code) {
      ctx.font = `bold ${layout.code.px}px ${CODE_FONTS}`;
      ctx.fillStyle = '#222222';
      ctx.fillText(label.code, layout.code.x, layout.code.y, layout.text.width);
    }
  }

  ctx.font = `${layout.brand.px}px ${NAME_FONTS}`;
  ctx.fillStyle = '#999999';
  ctx.textAlign = 'right';
  ctx.fillText(brandText(layout.landscape, label.labelType), layout.brand.x, layout.brand.y);
  ctx.textAlign = 'left';
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load image'));
    image.src = src;
  });
}

/** The label as a 300 dpi PNG "data:" URL. Fails with "Failed to load image" for a bad QR. */
export async function renderLabelPng(input: LabelInput): Promise<string> {
  const layout = pngLayout(input.widthMm, input.heightMm, input.code !== '');
  const canvas = document.createElement('canvas');
  canvas.width = layout.width;
  canvas.height = layout.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas 2D context unavailable');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, layout.width, layout.height);
  const image = await loadImage(input.qrDataUrl);
  drawLabel(ctx, image, layout, input);
  return canvas.toDataURL('image/png');
}
