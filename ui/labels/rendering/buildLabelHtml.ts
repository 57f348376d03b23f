// The HTML rendering of a label: one block followed by its own style element, sized to the
// label with print CSS so that a print dialog prints exactly one label per page. Several labels
// joined with line feeds print one page each.
import {
  BRAND_PT,
  CODE_FONTS,
  NAME_FONTS,
  brandText,
  escapeHtml,
  labelSizes,
  typeBadge,
  type LabelInput,
} from './labelLayout';

export function buildLabelHtml(input: LabelInput): string {
  const { widthMm: w, heightMm: h, labelType } = input;
  const sizes = labelSizes(w, h);
  const name = escapeHtml(input.name);
  const code = escapeHtml(input.code);
  // The QR source is our own data URL; escaping leaves it unchanged but keeps the attribute closed.
  const qr = `<img class="qr" src="${escapeHtml(input.qrDataUrl)}" alt="QR">`;
  const codeBlock = code ? `<div class="code">${code}</div>` : '';
  const brand = `<div class="brand">${escapeHtml(brandText(sizes.landscape, labelType))}</div>`;

  const common =
    `@page { size: ${w}mm ${h}mm; margin: 0; }\n` +
    `* { box-sizing: border-box; margin: 0; padding: 0; }\n` +
    `.label:last-of-type { page-break-after: auto; break-after: auto; }\n`;
  const pageBreak = 'page-break-after: always; break-after: page;';
  const codeRule = `font-size: ${sizes.codePt}pt; color: #222; font-family: ${CODE_FONTS}; letter-spacing: 0.5pt; font-weight: bold;`;
  const brandRule = `font-size: ${BRAND_PT}pt; color: #999; letter-spacing: 1.5pt; text-transform: uppercase; margin-top: auto;`;

  if (sizes.landscape) {
    const block =
      `<div class="label">${qr}<div class="sep"></div><div class="info">` +
      `<div class="type-badge">${escapeHtml(typeBadge(labelType))}</div>` +
      `<div class="name">${name}</div>${codeBlock}${brand}</div></div>`;
    const style =
      common +
      `.label { width: ${w}mm; height: ${h}mm; display: flex; flex-direction: row; align-items: center; ` +
      `padding: 1.5mm 2.5mm; gap: 2mm; ${pageBreak} overflow: hidden; font-family: ${NAME_FONTS}; background: #fff; color: #000; }\n` +
      `.qr { width: ${sizes.qrMm}mm; height: ${sizes.qrMm}mm; flex-shrink: 0; image-rendering: pixelated; }\n` +
      `.sep { width: 0.6mm; align-self: stretch; margin: 1mm 0; background: #999; flex-shrink: 0; border-radius: 0.3mm; }\n` +
      `.info { flex: 1 1 0; min-width: 0; height: 100%; display: flex; flex-direction: column; justify-content: center; gap: 0.6mm; overflow: hidden; }\n` +
      `.type-badge { font-size: ${sizes.badgePt}pt; color: #888; text-transform: uppercase; letter-spacing: 0.5pt; }\n` +
      `.name { font-size: ${sizes.namePt}pt; font-weight: bold; color: #000; line-height: 1.15; display: -webkit-box; ` +
      `-webkit-box-orient: vertical; -webkit-line-clamp: 2; line-clamp: 2; overflow: hidden; text-overflow: ellipsis; }\n` +
      `.code { ${codeRule} }\n` +
      `.brand { ${brandRule} }\n`;
    return `${block}<style>\n${style}</style>`;
  }

  const block = `<div class="label">${qr}<div class="name">${name}</div>${codeBlock}${brand}</div>`;
  const style =
    common +
    `.label { width: ${w}mm; height: ${h}mm; display: flex; flex-direction: column; align-items: center; justify-content: center; ` +
    `padding: 2mm; gap: 1mm; ${pageBreak} overflow: hidden; font-family: ${NAME_FONTS}; background: #fff; color: #000; }\n` +
    `.qr { width: ${sizes.qrMm}mm; height: ${sizes.qrMm}mm; image-rendering: pixelated; }\n` +
    `.name { font-size: ${sizes.namePt}pt; font-weight: bold; color: #000; text-align: center; line-height: 1.15; ` +
    `max-width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }\n` +
    `.code { ${codeRule} text-align: center; }\n` +
    `.brand { ${brandRule} }\n`;
  return `${block}<style>\n${style}</style>`;
}
