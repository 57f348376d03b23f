// The image rendering of a label, drawn at 300 dpi for direct printing: same sizes as the HTML
// label, laid out in device pixels. Geometry (`pngLayout`, `placeTexts` once the name is set in
// its lines) and drawing (`drawLabel`) are apart so the geometry can be checked without a canvas.
import {
  CODE_FONTS,
  NAME_FONTS,
  NAME_LINE_HEIGHT,
  brandText,
  fitName,
  labelSizes,
  nameFloorPt,
  typeBadge,
  type FittedName,
  type LabelInput,
  type LabelType,
} from './labelLayout';

export { ELLIPSIS, fitWithEllipsis } from './labelLayout';

export const DPI = 300;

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
  /** The space between two texts of the block. */
  gap: number;
  /**
   * Where the block of texts may lie: a landscape block is centred in the label, and moved up
   * when it would come down onto the brand line; a column's texts start under the QR.
   */
  block: { top: number; bottom: number };
  /** The smallest size a long name shrinks to, and the height its lines may take. */
  nameRoom: { minPx: number; height: number };
}

/** The distance from one line of a name to the next. */
export const lineAdvance = (px: number) => Math.round(px * NAME_LINE_HEIGHT);
const nameHeight = (lines: number, px: number) => px + (lines - 1) * lineAdvance(px);

export function pngLayout(widthMm: number, heightMm: number, hasCode: boolean): PngLayout {
  const sizes = labelSizes(widthMm, heightMm);
  const width = mmToPx(widthMm);
  const height = mmToPx(heightMm);
  const q = mmToPx(sizes.qrMm);
  const namePx = ptToPx(sizes.namePt);
  const minNamePx = ptToPx(nameFloorPt(sizes.namePt));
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
    const brand = { x: width - p, y: height - brandPx - b, px: brandPx };
    const block = { top: b, bottom: brand.y - l };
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
      brand,
      gap: l,
      block,
      nameRoom: { minPx: minNamePx, height: block.bottom - block.top - badgePx - l - (hasCode ? l + codePx : 0) },
    };
  }

  const m = mmToPx(2);
  const g = mmToPx(1);
  const nameY = m + q + g;
  const brand = { x: width - m, y: height - brandPx - m, px: brandPx };
  const block = { top: nameY, bottom: brand.y - g };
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
    brand,
    gap: g,
    block,
    nameRoom: { minPx: minNamePx, height: block.bottom - block.top - (hasCode ? g + codePx : 0) },
  };
}

/** How many lines of a name fit one under the other in `height` at `px` (none when not even one). */
export function linesThatFit(height: number, px: number): number {
  if (px > height) return 0;
  return 1 + Math.floor((height - px) / lineAdvance(px));
}

/** The name set in its room, measured by `measure` at each size it tries. */
export function fitPngName(layout: PngLayout, name: string, measure: (text: string, px: number) => number): FittedName {
  return fitName(
    name,
    {
      width: layout.text.width,
      linesAt: (px) => linesThatFit(layout.nameRoom.height, px),
      size: layout.name.px,
      minSize: Math.min(layout.name.px, layout.nameRoom.minPx),
      step: 1,
    },
    measure,
  );
}

export interface PlacedTexts {
  badge: TextLine | null;
  /** One entry per line of the name. */
  name: (TextLine & { text: string })[];
  code: TextLine | null;
}

/**
 * Where the texts go once the name is set: its lines one under the other, the code under them,
 * the block of a landscape label centred as the layout says. A name on one line at its usual
 * size lies where the layout put it.
 */
export function placeTexts(layout: PngLayout, fit: FittedName): PlacedTexts {
  const height = nameHeight(fit.lines.length, fit.size);
  let nameY = layout.name.y;
  let badge = layout.badge;
  if (layout.landscape && badge) {
    const blockHeight = badge.px + layout.gap + height + (layout.code ? layout.gap + layout.code.px : 0);
    const top = Math.max(layout.block.top, Math.min(Math.round((layout.height - blockHeight) / 2), layout.block.bottom - blockHeight));
    badge = { ...badge, y: top };
    nameY = top + badge.px + layout.gap;
  }
  return {
    badge,
    name: fit.lines.map((text, i) => ({ text, x: layout.name.x, y: nameY + i * lineAdvance(fit.size), px: fit.size })),
    code: layout.code && { ...layout.code, y: nameY + height + layout.gap },
  };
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

  const fit = fitPngName(layout, label.name, (text, px) => {
    ctx.font = `bold ${px}px ${NAME_FONTS}`;
    return ctx.measureText(text).width;
  });
  const placed = placeTexts(layout, fit);

  if (layout.landscape) {
    const sep = layout.separator!;
    ctx.fillStyle = '#999999';
    ctx.fillRect(sep.x, sep.y, sep.width, sep.height);

    const badge = placed.badge!;
    ctx.font = `${badge.px}px ${NAME_FONTS}`;
    ctx.fillStyle = '#888888';
    ctx.fillText(typeBadge(label.labelType).toUpperCase(), badge.x, badge.y);

    ctx.font = `bold ${fit.size}px ${NAME_FONTS}`;
    ctx.fillStyle = '#000000';
    for (const line of placed.name) ctx.fillText(line.text, line.x, line.y);

    if (placed.code && label.code) {
      ctx.font = `bold ${placed.code.px}px ${CODE_FONTS}`;
      ctx.fillStyle = '#222222';
      ctx.fillText(label.code, placed.code.x, placed.code.y);
    }
  } else {
    // The image leaves the texts left-aligned; the drawing call squeezes a code too long for a
    // line (a name's lines already fit).
    ctx.font = `bold ${fit.size}px ${NAME_FONTS}`;
    ctx.fillStyle = '#000000';
    for (const line of placed.name) ctx.fillText(line.text, line.x, line.y, layout.text.width);

    if (placed.code && label.code) {
      ctx.font = `bold ${placed.code.px}px ${CODE_FONTS}`;
      ctx.fillStyle = '#222222';
      ctx.fillText(label.code, placed.code.x, placed.code.y, layout.text.width);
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
