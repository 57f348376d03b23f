// The HTML rendering of a label: one block followed by its own style element, sized to the
// label with print CSS so that a print dialog prints exactly one label per page. Several labels
// joined with line feeds print one page each. A name too long for one line is set on two, in a
// smaller size when it needs one to show whole; the page's own text widths decide (see
// pageMeasure), and without them the name wraps by itself, held to two lines.
import {
  BRAND_PT,
  CODE_FONTS,
  NAME_FONTS,
  NAME_LINE_HEIGHT,
  brandText,
  escapeHtml,
  fitName,
  labelSizes,
  nameFloorPt,
  typeBadge,
  type FittedName,
  type LabelInput,
  type LabelSizes,
  type MeasureName,
} from './labelLayout';
import { pageNameMeasure } from './pageMeasure';

const PX_PER_MM = 96 / 25.4;
const PX_PER_PT = 96 / 72;
/** Space between the texts of a landscape label's column, and between the parts of a column label. */
const INFO_GAP_MM = 0.6;
const COLUMN_GAP_MM = 1;
/** A share of a line kept free, so that the page's layout never finds a measured line a pixel too long. */
const WIDTH_MARGIN = 0.98;
const SIZE_STEP_PT = 0.25;

/** The width and height (CSS pixels) the name's lines may take, from the rules below. */
function nameRoom(input: LabelInput, sizes: LabelSizes): { width: number; height: number } {
  const { widthMm: w, heightMm: h } = input;
  const hasCode = input.code !== '';
  const line = (pt: number) => pt * NAME_LINE_HEIGHT * PX_PER_PT;
  const code = hasCode ? line(sizes.codePt) : 0;
  if (sizes.landscape) {
    // Padding 1.5 × 2.5 mm, QR, gap, separator, gap; the column's spacers and texts each keep a gap.
    const gaps = hasCode ? 4 : 3;
    return {
      width: (w - 5 - sizes.qrMm - 2 - 0.6 - 2) * PX_PER_MM,
      height: (h - 3 - gaps * INFO_GAP_MM) * PX_PER_MM - BRAND_PT * PX_PER_PT - line(sizes.badgePt ?? 0) - code,
    };
  }
  const gaps = hasCode ? 3 : 2;
  return {
    width: (w - 4) * PX_PER_MM,
    height: (h - 4 - sizes.qrMm - gaps * COLUMN_GAP_MM) * PX_PER_MM - BRAND_PT * PX_PER_PT - code,
  };
}

function fitHtmlName(input: LabelInput, sizes: LabelSizes, measure: MeasureName): FittedName {
  const room = nameRoom(input, sizes);
  return fitName(
    input.name,
    {
      width: room.width * WIDTH_MARGIN,
      linesAt: (pt) => Math.floor(room.height / (pt * NAME_LINE_HEIGHT * PX_PER_PT) + 1e-6),
      size: sizes.namePt,
      minSize: nameFloorPt(sizes.namePt),
      step: SIZE_STEP_PT,
    },
    measure,
  );
}

/** The name block: its set lines in their size, or the whole name to wrap by itself. */
function nameBlock(input: LabelInput, sizes: LabelSizes, measure: MeasureName | null): string {
  if (!measure) return `<div class="name">${escapeHtml(input.name)}</div>`;
  const fit = fitHtmlName(input, sizes, measure);
  const lines = fit.lines.map((line) => `<span>${escapeHtml(line)}</span>`).join(fit.spaced ? ' ' : '');
  return `<div class="name set" style="font-size: ${Math.round(fit.size * 100) / 100}pt">${lines}</div>`;
}

export function buildLabelHtml(input: LabelInput, measure: MeasureName | null = pageNameMeasure()): string {
  const { widthMm: w, heightMm: h, labelType } = input;
  const sizes = labelSizes(w, h);
  const code = escapeHtml(input.code);
  // The QR source is our own data URL; escaping leaves it unchanged but keeps the attribute closed.
  const qr = `<img class="qr" src="${escapeHtml(input.qrDataUrl)}" alt="QR">`;
  const name = nameBlock(input, sizes, measure);
  const codeBlock = code ? `<div class="code">${code}</div>` : '';
  const brand = `<div class="brand">${escapeHtml(brandText(sizes.landscape, labelType))}</div>`;

  const common =
    `@page { size: ${w}mm ${h}mm; margin: 0; }\n` +
    `* { box-sizing: border-box; margin: 0; padding: 0; }\n` +
    `.label:last-of-type { page-break-after: auto; break-after: auto; }\n`;
  const pageBreak = 'page-break-after: always; break-after: page;';
  const codeRule = `font-size: ${sizes.codePt}pt; color: #222; font-family: ${CODE_FONTS}; letter-spacing: 0.5pt; font-weight: bold; line-height: ${NAME_LINE_HEIGHT};`;
  const brandRule = `font-size: ${BRAND_PT}pt; color: #999; letter-spacing: 1.5pt; text-transform: uppercase; line-height: 1;`;
  // A set name keeps its lines as they are; a free one wraps anywhere it must, held to two lines.
  const nameRules = (align: string) =>
    `.name { font-size: ${sizes.namePt}pt; font-weight: bold; color: #000; line-height: ${NAME_LINE_HEIGHT}; flex-shrink: 0; ` +
    `max-width: 100%;${align} overflow-wrap: anywhere; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; ` +
    `line-clamp: 2; overflow: hidden; }\n` +
    `.name.set { display: block; white-space: nowrap; overflow: visible; }\n` +
    `.name.set > span { display: block; }\n`;

  if (sizes.landscape) {
    const block =
      `<div class="label">${qr}<div class="sep"></div><div class="info">` +
      `<div class="type-badge">${escapeHtml(typeBadge(labelType))}</div>` +
      `${name}${codeBlock}${brand}</div></div>`;
    // The texts are centred in the label's height, and kept above the brand line in its corner.
    const style =
      common +
      `.label { position: relative; width: ${w}mm; height: ${h}mm; display: flex; flex-direction: row; align-items: center; ` +
      `padding: 1.5mm 2.5mm; gap: 2mm; ${pageBreak} overflow: hidden; font-family: ${NAME_FONTS}; background: #fff; color: #000; }\n` +
      `.qr { width: ${sizes.qrMm}mm; height: ${sizes.qrMm}mm; flex-shrink: 0; image-rendering: pixelated; }\n` +
      `.sep { width: 0.6mm; align-self: stretch; margin: 1mm 0; background: #999; flex-shrink: 0; border-radius: 0.3mm; }\n` +
      `.info { flex: 1 1 0; min-width: 0; height: 100%; display: flex; flex-direction: column; gap: ${INFO_GAP_MM}mm; overflow: hidden; }\n` +
      `.info::before, .info::after { content: ''; flex: 1 1 0; }\n` +
      `.info::after { min-height: ${BRAND_PT}pt; }\n` +
      `.type-badge { font-size: ${sizes.badgePt}pt; color: #888; text-transform: uppercase; letter-spacing: 0.5pt; line-height: ${NAME_LINE_HEIGHT}; }\n` +
      nameRules('') +
      `.code { ${codeRule} }\n` +
      `.brand { ${brandRule} position: absolute; right: 2.5mm; bottom: 1.5mm; }\n`;
    return `${block}<style>\n${style}</style>`;
  }

  const block = `<div class="label">${qr}${name}${codeBlock}${brand}</div>`;
  const style =
    common +
    `.label { width: ${w}mm; height: ${h}mm; display: flex; flex-direction: column; align-items: center; justify-content: center; ` +
    `padding: 2mm; gap: ${COLUMN_GAP_MM}mm; ${pageBreak} overflow: hidden; font-family: ${NAME_FONTS}; background: #fff; color: #000; }\n` +
    `.qr { width: ${sizes.qrMm}mm; height: ${sizes.qrMm}mm; flex-shrink: 0; image-rendering: pixelated; }\n` +
    nameRules(' text-align: center;') +
    `.code { ${codeRule} text-align: center; }\n` +
    `.brand { ${brandRule} margin-top: auto; }\n`;
  return `${block}<style>\n${style}</style>`;
}
