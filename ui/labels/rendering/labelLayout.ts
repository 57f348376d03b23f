// What a label holds and the sizes both renderings (HTML with print CSS, 300 dpi PNG) derive
// from the label size, and how a name is set in the room it has. Both must agree, so every size
// comes from here.

import type { LabelType } from '../../core/lib/labelTarget';

export type { LabelType };

/** One label to render. `labelType` absent means an item label. */
export interface LabelInput {
  qrDataUrl: string;
  name: string;
  /** The display code; empty for no code line (see `displayCode`). */
  code: string;
  widthMm: number;
  heightMm: number;
  labelType?: LabelType;
}

/** A label sent straight to a named printer. */
export interface SilentLabelInput extends LabelInput {
  printerName: string;
  copies: number;
}

export const BRAND_WORD = 'KELVORA';
export const RENTER_ICON = '\u{1F464}';
export const PACKAGE_ICON = '\u{1F4E6}';
export const NAME_FONTS = '"Helvetica Neue", Arial, Helvetica, sans-serif';
export const CODE_FONTS = '"Courier New", Courier, monospace';
export const BADGE_PT = 5;
export const BRAND_PT = 7;
export const ELLIPSIS = '\u2026';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(text: string): boolean {
  return UUID.test(text);
}

/** Text made safe for HTML content and double-quoted attribute values. */
export function escapeHtml(text: string | null | undefined): string {
  if (!text) return '';
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** The code printed on a label: none when it is empty or only the object's UUID. */
export function displayCode(code: string | null | undefined): string {
  return code && !isUuid(code) ? code : '';
}

export function isLandscape(widthMm: number, heightMm: number): boolean {
  return widthMm > heightMm;
}

/** The badge of a landscape label: icon, space and type word (shown in capitals). */
export function typeBadge(labelType: LabelType | undefined): string {
  if (labelType === 'renter') return `${RENTER_ICON} Bénévole`;
  if (labelType === 'variant') return `${PACKAGE_ICON} Variante`;
  return `${PACKAGE_ICON} Article`;
}

/** The brand line; only a renter's column label carries the volunteer icon before it. */
export function brandText(landscape: boolean, labelType: LabelType | undefined): string {
  return !landscape && labelType === 'renter' ? `${RENTER_ICON} ${BRAND_WORD}` : BRAND_WORD;
}

export interface LabelSizes {
  landscape: boolean;
  qrMm: number;
  namePt: number;
  codePt: number;
  /** Only landscape labels have a badge. */
  badgePt: number | null;
  brandPt: number;
}

export function labelSizes(widthMm: number, heightMm: number): LabelSizes {
  const landscape = isLandscape(widthMm, heightMm);
  const qrMm = landscape ? Math.min(heightMm - 2, widthMm * 0.28) : Math.min(widthMm - 4, heightMm * 0.45);
  const namePt = landscape ? Math.max(14, Math.min(28, heightMm * 0.65)) : Math.max(12, Math.min(20, widthMm * 0.4));
  return {
    landscape,
    qrMm,
    namePt,
    codePt: Math.max(10, Math.round(namePt * 0.7)),
    badgePt: landscape ? BADGE_PT : null,
    brandPt: BRAND_PT,
  };
}

/** The line height of a name, as a share of its font size. */
export const NAME_LINE_HEIGHT = 1.15;
/** The fewest points a long name shrinks to before it is cut. */
export const NAME_FLOOR_PT = 8;
/** How far a long name may shrink, as a share of the label's name size. */
export const NAME_FLOOR_SHARE = 0.45;

/** The smallest size a name of `namePt` may shrink to so that it shows whole. */
export function nameFloorPt(namePt: number): number {
  return Math.min(namePt, Math.max(NAME_FLOOR_PT, namePt * NAME_FLOOR_SHARE));
}

/** The width of `text` in the name's bold font at `size`, in the unit of the room's width. */
export type MeasureName = (text: string, size: number) => number;

export interface NameRoom {
  /** The width of a line, in the unit of the measure. */
  width: number;
  /** How many lines of the name fit one under the other at `size`. */
  linesAt: (size: number) => number;
  /** The name's usual size, the smallest it may shrink to, and the step between the two. */
  size: number;
  minSize: number;
  step: number;
}

export interface FittedName {
  size: number;
  /** One or two lines; the last ends in "…" only when the name does not fit whole at the smallest size. */
  lines: string[];
  /** Whether a space stood between the two lines (a name broken after a hyphen has none). */
  spaced: boolean;
}

/** A piece of a name between two places where a line may end: after a space or after a hyphen. */
interface Piece {
  text: string;
  /** A space stands before it. */
  spaced: boolean;
}

function piecesOf(name: string): Piece[] {
  const pieces: Piece[] = [];
  for (const word of name.split(/\s+/).filter(Boolean)) {
    (word.match(/[^-]*-+|[^-]+/g) ?? [word]).forEach((text, i) => pieces.push({ text, spaced: i === 0 && pieces.length > 0 }));
  }
  return pieces;
}

const joined = (pieces: readonly Piece[]) => pieces.map((piece, i) => (i > 0 && piece.spaced ? ' ' : '') + piece.text).join('');

/** The longest start of `text`, cut between characters, that fits `width` (at least one character). */
function longestStart(text: string, width: number, measure: (text: string) => number): string {
  const chars = Array.from(text);
  while (chars.length > 1 && measure(chars.join('')) > width) chars.pop();
  return chars.join('');
}

/**
 * A name set in the room: on one line at its usual size when it fits there, else on two lines
 * broken where the longer of the two is shortest, at the largest size (down to the smallest)
 * at which it shows whole. A name that does not show whole even at the smallest size keeps its
 * first line whole and is cut with "…" where a third line would start.
 */
export function fitName(name: string, room: NameRoom, measure: MeasureName): FittedName {
  const pieces = piecesOf(name);
  const text = joined(pieces);
  for (let step = 0, size = room.size; size >= room.minSize - 1e-9; size = room.size - ++step * room.step) {
    const lines = room.linesAt(size);
    const width = (t: string) => measure(t, size);
    if (lines >= 1 && width(text) <= room.width) return { size, lines: [text], spaced: false };
    if (lines < 2) continue;
    let best: { at: number; widest: number } | null = null;
    for (let at = 1; at < pieces.length; at++) {
      const widest = Math.max(width(joined(pieces.slice(0, at))), width(joined(pieces.slice(at))));
      if (widest <= room.width && (!best || widest < best.widest)) best = { at, widest };
    }
    if (best) {
      return { size, lines: [joined(pieces.slice(0, best.at)), joined(pieces.slice(best.at))], spaced: pieces[best.at].spaced };
    }
  }

  const size = room.minSize;
  const width = (t: string) => measure(t, size);
  if (room.linesAt(size) < 2) return { size, lines: [fitWithEllipsis(text, room.width, width)], spaced: false };
  // The first line takes as many whole pieces as fit, or as much of the first piece as fits.
  let at = 0;
  while (at < pieces.length && width(joined(pieces.slice(0, at + 1))) <= room.width) at++;
  if (at === 0) {
    const first = longestStart(pieces[0].text, room.width, width);
    const rest = [{ text: pieces[0].text.slice(first.length), spaced: false }, ...pieces.slice(1)];
    return { size, lines: [first, fitWithEllipsis(joined(rest), room.width, width)], spaced: false };
  }
  return {
    size,
    lines: [joined(pieces.slice(0, at)), fitWithEllipsis(joined(pieces.slice(at)), room.width, width)],
    spaced: pieces[at]?.spaced ?? false,
  };
}

/** `text` cut at its end, with "…", until it fits `maxWidth` (or one character is left). */
export function fitWithEllipsis(text: string, maxWidth: number, measure: (text: string) => number): string {
  if (measure(text) <= maxWidth) return text;
  const chars = Array.from(text);
  while (chars.length > 1 && measure(chars.join('') + ELLIPSIS) > maxWidth) chars.pop();
  return chars.join('') + ELLIPSIS;
}
