// What a label holds and the sizes both renderings (HTML with print CSS, 300 dpi PNG) derive
// from the label size. Both must agree, so every size comes from here.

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
