import { describe, expect, it } from 'vitest';
import { buildLabelHtml } from './buildLabelHtml';
import type { LabelInput } from './labelLayout';

const QR = 'data:image/png;base64,iVBORw0KGgo=';
const base: LabelInput = { qrDataUrl: QR, name: 'Perceuse', code: 'PERC-004', widthMm: 90, heightMm: 29 };

function parse(html: string) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const label = doc.querySelector('.label')!;
  return {
    doc,
    label,
    classes: Array.from(label.querySelectorAll('*')).map((el) => el.className),
    text: (selector: string) => label.querySelector(selector)?.textContent ?? null,
    css: doc.querySelector('style')!.textContent!,
  };
}

describe('buildLabelHtml', () => {
  it('builds a landscape label: QR, separator and an info column, then its style', () => {
    const html = buildLabelHtml({ ...base, labelType: 'variant' });
    expect(html.startsWith('<div class="label">')).toBe(true);
    expect(html.endsWith('</style>')).toBe(true);
    const { label, classes, text, css } = parse(html);
    expect(classes).toEqual(['qr', 'sep', 'info', 'type-badge', 'name', 'code', 'brand']);
    expect(label.querySelector('img.qr')!.getAttribute('src')).toBe(QR);
    expect(label.querySelector('img.qr')!.getAttribute('alt')).toBe('QR');
    expect(text('.type-badge')).toBe('📦 Variante');
    expect(text('.name')).toBe('Perceuse');
    expect(text('.code')).toBe('PERC-004');
    expect(text('.brand')).toBe('KELVORA');
    expect(css).toContain('@page { size: 90mm 29mm; margin: 0; }');
    expect(css).toContain('.qr { width: 25.200000000000003mm; height: 25.200000000000003mm;');
    expect(css).toContain('.name { font-size: 18.85pt;');
    expect(css).toContain('.code { font-size: 13pt;');
    expect(css).toMatch(/\.label \{[^}]*page-break-after: always/);
    expect(css).toMatch(/\.label:last-of-type \{ page-break-after: auto/);
  });

  it.each([
    ['renter', '👤 Bénévole'],
    ['item', '📦 Article'],
    [undefined, '📦 Article'],
  ] as const)('a landscape %s label has the badge %j', (labelType, badge) => {
    expect(parse(buildLabelHtml({ ...base, labelType })).text('.type-badge')).toBe(badge);
  });

  it.each([
    ['item', 'KELVORA'],
    ['renter', '👤 KELVORA'],
  ] as const)('builds a column %s label without separator or badge', (labelType, brand) => {
    const { classes, text, css } = parse(buildLabelHtml({ ...base, widthMm: 50, heightMm: 50, labelType }));
    expect(classes).toEqual(['qr', 'name', 'code', 'brand']);
    expect(text('.brand')).toBe(brand);
    expect(css).toContain('@page { size: 50mm 50mm; margin: 0; }');
    expect(css).toContain('.qr { width: 22.5mm; height: 22.5mm;');
    expect(css).toMatch(/\.label \{[^}]*flex-direction: column/);
  });

  it('leaves the code line out when the code is empty', () => {
    expect(parse(buildLabelHtml({ ...base, code: '' })).classes).not.toContain('code');
    expect(parse(buildLabelHtml({ ...base, code: '', heightMm: 90 })).classes).not.toContain('code');
  });

  it('prints names and codes literally, never as markup', () => {
    const name = '<img src=x onerror="alert(1)">Scie & "co"';
    const { label, text } = parse(buildLabelHtml({ ...base, name, code: '<b>X</b>' }));
    expect(text('.name')).toBe(name);
    expect(text('.code')).toBe('<b>X</b>');
    expect(label.querySelectorAll('img')).toHaveLength(1);
    expect(label.querySelector('b')).toBeNull();
  });

  it('joins into one document of several labels', () => {
    const one = buildLabelHtml(base);
    const doc = new DOMParser().parseFromString([one, one, one].join('\n'), 'text/html');
    expect(doc.querySelectorAll('.label')).toHaveLength(3);
  });
});
