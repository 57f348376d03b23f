// Label rendering in Chromium: the 300 dpi PNG on a real canvas with a real QR image, and the
// HTML label laid out and printed to PDF with its own print CSS. The label modules are bundled
// on their own (the screens that print are not part of this suite) and loaded into a bare page.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BLANK_PATH, UI_DIR, launchBrowser, serveStatic } from './lib/harness.mjs';

const UUID = '3f2504e0-4f89-41d3-9a0c-0305e82c3301';
let dir;
let server;
let browser;
let page;

/** Bundles the label modules as one script that sets `window.KelvoraLabels`. */
async function bundleLabels(outDir) {
  const entry = path.join(outDir, 'entry.ts');
  const from = (file) => JSON.stringify(path.join(UI_DIR, 'labels', file));
  await writeFile(
    entry,
    [
      `export { renderLabelPng } from ${from('rendering/renderLabelPng.ts')};`,
      `export { buildLabelHtml } from ${from('rendering/buildLabelHtml.ts')};`,
      `export { makeQrDataUrl } from ${from('rendering/qrImage.ts')};`,
    ].join('\n'),
  );
  const { build } = await import('vite');
  await build({
    configFile: false,
    root: UI_DIR,
    logLevel: 'warn',
    build: {
      outDir: path.join(outDir, 'dist'),
      emptyOutDir: true,
      lib: { entry, formats: ['iife'], name: 'KelvoraLabels', fileName: () => 'labels.js' },
    },
  });
  return path.join(outDir, 'dist', 'labels.js');
}

before(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'kelvora-labels-browser-'));
  const script = await bundleLabels(dir);
  server = await serveStatic(dir);
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(server.origin + BLANK_PATH);
  await page.addScriptTag({ path: script });
});

after(async () => {
  await browser?.close().catch(() => {});
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

/**
 * Renders a label to PNG in the page, decodes the PNG again and reports its size and how many
 * dark pixels (all channels below 100) and grey separator pixels lie in the given boxes.
 */
function renderAndMeasure(label, boxes) {
  return page.evaluate(
    async ({ label, boxes, uuid }) => {
      const { renderLabelPng, makeQrDataUrl } = window.KelvoraLabels;
      const qrDataUrl = await makeQrDataUrl(`QXV:1:i:${uuid}`);
      const png = await renderLabelPng({ ...label, qrDataUrl });
      const image = new Image();
      image.src = png;
      await image.decode();
      const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height });
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      const share = ({ x, y, width, height }, test) => {
        const { data } = ctx.getImageData(x, y, width, height);
        let hits = 0;
        for (let i = 0; i < data.length; i += 4) if (test(data[i], data[i + 1], data[i + 2])) hits += 1;
        return hits / (width * height);
      };
      const dark = (r, g, b) => r < 100 && g < 100 && b < 100;
      return {
        prefix: png.slice(0, 22),
        width: image.width,
        height: image.height,
        dark: Object.fromEntries(Object.entries(boxes).map(([name, box]) => [name, share(box, dark)])),
        corner: Array.from(ctx.getImageData(0, 0, 1, 1).data),
        separatorGrey: share({ x: 353, y: 20, width: 5, height: 300 }, (r, g, b) => r === 0x99 && g === 0x99 && b === 0x99),
      };
    },
    { label, boxes, uuid: UUID },
  );
}

describe('PNG label at 300 dpi', () => {
  test('the default 90 × 29 mm label: canvas size, QR modules, separator, white elsewhere', async () => {
    const result = await renderAndMeasure(
      { name: 'Perceuse Bosch', code: 'PERC-004', widthMm: 90, heightMm: 29, labelType: 'item' },
      { qr: { x: 30, y: 23, width: 298, height: 298 }, leftMargin: { x: 0, y: 0, width: 28, height: 343 }, text: { x: 383, y: 88, width: 650, height: 168 } },
    );
    assert.equal(result.prefix, 'data:image/png;base64,');
    assert.deepEqual([result.width, result.height], [1063, 343]);
    assert.deepEqual(result.corner, [255, 255, 255, 255]);
    // A QR symbol is roughly half dark modules; the margin left of it stays white.
    assert.ok(result.dark.qr > 0.3 && result.dark.qr < 0.7, `QR dark share ${result.dark.qr}`);
    assert.equal(result.dark.leftMargin, 0);
    assert.ok(result.dark.text > 0.01, `text dark share ${result.dark.text}`);
    assert.equal(result.separatorGrey, 1);
  });

  for (const [widthMm, heightMm, size, qr] of [
    [50, 50, [591, 591], { x: 163, y: 24, width: 266, height: 266 }],
    [29, 90, [343, 1063], { x: 24, y: 24, width: 295, height: 295 }],
  ]) {
    test(`a ${widthMm} × ${heightMm} mm label is a column with the QR on top`, async () => {
      const result = await renderAndMeasure({ name: 'Talkie', code: '', widthMm, heightMm, labelType: 'renter' }, { qr, above: { x: 0, y: 0, width: size[0], height: 22 } });
      assert.deepEqual([result.width, result.height], size);
      assert.ok(result.dark.qr > 0.3 && result.dark.qr < 0.7, `QR dark share ${result.dark.qr}`);
      assert.equal(result.dark.above, 0);
    });
  }

  test('a QR image that cannot be loaded fails the rendering', async () => {
    const message = await page.evaluate(() =>
      window.KelvoraLabels.renderLabelPng({ qrDataUrl: 'data:image/png;base64,AAAA', name: 'X', code: '', widthMm: 90, heightMm: 29 }).then(
        () => 'rendered',
        (error) => error.message,
      ),
    );
    assert.equal(message, 'Failed to load image');
  });
});

describe('HTML label', () => {
  const mmToCssPx = (mm) => (mm * 96) / 25.4;
  const ZOE = 'Zoé Müller-Lefèvre de la Grande-Fontaine';

  /**
   * Page side: how the name of each `.label` shows: its text, the lines it takes, and whether
   * every line lies whole inside the name's box, the label and whatever clips between them.
   */
  function nameFacts() {
    // A glyph's box may stand a pixel beyond its line's.
    const inside = (inner, outer) =>
      inner.left >= outer.left - 1.5 && inner.right <= outer.right + 1.5 && inner.top >= outer.top - 1.5 && inner.bottom <= outer.bottom + 1.5;
    return Array.from(document.querySelectorAll('.label'), (label) => {
      const name = label.querySelector('.name');
      const rects = [];
      const walker = document.createTreeWalker(name, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(node);
        rects.push(...Array.from(range.getClientRects()).filter((r) => r.width > 0));
      }
      const boxes = [name.getBoundingClientRect(), label.getBoundingClientRect()];
      for (let up = name.parentElement; up && up !== label; up = up.parentElement) {
        if (getComputedStyle(up).overflow !== 'visible') boxes.push(up.getBoundingClientRect());
      }
      const below = ['.code', '.brand'].map((s) => label.querySelector(s)?.getBoundingClientRect()).filter(Boolean);
      const bottom = Math.max(...rects.map((r) => r.bottom));
      return {
        text: name.textContent,
        lines: new Set(rects.map((r) => Math.round(r.top))).size,
        whole: rects.every((r) => boxes.every((box) => inside(r, box))),
        clearOfTheRest: below.every((box) => box.top >= bottom - 0.5 || box.left >= Math.max(...rects.map((r) => r.right))),
      };
    });
  }

  for (const [widthMm, heightMm] of [
    [50, 50],
    [62, 100],
  ]) {
    test(`a ${widthMm} × ${heightMm} mm column label shows a long name whole on two lines`, async () => {
      const labelPage = await browser.newPage();
      try {
        await labelPage.goto(server.origin + BLANK_PATH);
        await labelPage.addScriptTag({ path: path.join(dir, 'dist', 'labels.js') });
        await labelPage.evaluate(
          async ({ uuid, names, widthMm, heightMm }) => {
            const { buildLabelHtml, makeQrDataUrl } = window.KelvoraLabels;
            const qrDataUrl = await makeQrDataUrl(`QXV:1:c:${uuid}`);
            document.body.innerHTML = names
              .map((name) => buildLabelHtml({ qrDataUrl, name, code: 'QXV-0004', widthMm, heightMm, labelType: 'renter' }))
              .join('\n');
            await Promise.all(Array.from(document.images, (img) => img.decode()));
          },
          { uuid: UUID, names: ['Talkie', ZOE], widthMm, heightMm },
        );
        assert.deepEqual(await labelPage.evaluate(nameFacts), [
          { text: 'Talkie', lines: 1, whole: true, clearOfTheRest: true },
          { text: ZOE, lines: 2, whole: true, clearOfTheRest: true },
        ]);
      } finally {
        await labelPage.close();
      }
    });
  }

  test('lays out at the label size and prints one page per label', async () => {
    const labelPage = await browser.newPage();
    try {
      await labelPage.goto(server.origin + BLANK_PATH);
      await labelPage.addScriptTag({ path: path.join(dir, 'dist', 'labels.js') });
      const boxes = await labelPage.evaluate(async ({ uuid, zoe }) => {
        const { buildLabelHtml, makeQrDataUrl } = window.KelvoraLabels;
        const qrDataUrl = await makeQrDataUrl(`QXV:1:v:${uuid}`);
        const long = 'Groupe électrogène Honda EU22i avec rallonge de vingt-cinq mètres et enrouleur';
        const labels = ['Perceuse', long, '<b>Scie</b>', zoe].map((name) =>
          buildLabelHtml({ qrDataUrl, name, code: 'PERC-004', widthMm: 90, heightMm: 29, labelType: 'variant' }),
        );
        document.body.innerHTML = labels.join('\n');
        await Promise.all(Array.from(document.images, (img) => img.decode()));
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { width: r.width, height: r.height };
        };
        return Array.from(document.querySelectorAll('.label'), (label) => ({
          label: box(label),
          qr: box(label.querySelector('.qr')),
          qrNatural: label.querySelector('.qr').naturalWidth,
          name: box(label.querySelector('.name')),
          nameLineHeight: parseFloat(getComputedStyle(label.querySelector('.name')).lineHeight),
          nameText: label.querySelector('.name').textContent,
          badge: label.querySelector('.type-badge').innerText,
        }));
      }, { uuid: UUID, zoe: ZOE });
      const names = await labelPage.evaluate(nameFacts);

      assert.equal(boxes.length, 4);
      for (const b of boxes) {
        assert.ok(Math.abs(b.label.width - mmToCssPx(90)) < 0.5, `label width ${b.label.width}`);
        assert.ok(Math.abs(b.label.height - mmToCssPx(29)) < 0.5, `label height ${b.label.height}`);
        assert.ok(Math.abs(b.qr.width - mmToCssPx(25.2)) < 0.5, `QR width ${b.qr.width}`);
        assert.equal(b.qrNatural, 300);
        assert.equal(b.badge, '📦 VARIANTE');
        assert.ok(b.name.height <= 2 * b.nameLineHeight + 0.5, `name height ${b.name.height}`);
      }
      // The long name is held to two lines, a short one takes one.
      assert.ok(boxes[1].name.height > 1.5 * boxes[1].nameLineHeight);
      assert.ok(boxes[0].name.height < 1.5 * boxes[0].nameLineHeight);
      assert.equal(boxes[2].nameText, '<b>Scie</b>');
      // Every name shows whole in what it keeps: a long one on two lines, one too long for them
      // cut with "…" at the end of the second.
      for (const shown of names) assert.deepEqual([shown.whole, shown.clearOfTheRest], [true, true], `${shown.text} is cut`);
      assert.deepEqual(names[3], { text: ZOE, lines: 2, whole: true, clearOfTheRest: true });
      assert.match(names[1].text, /…$/);
      assert.equal(names[1].lines, 2);

      const pdf = (await labelPage.pdf({ preferCSSPageSize: true, printBackground: true })).toString('latin1');
      const pages = [...pdf.matchAll(/\/Type\s*\/Page[^s]/g)];
      assert.equal(pages.length, 4);
      const [, w, h] = /\/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]/.exec(pdf);
      assert.ok(Math.abs(Number(w) - (90 * 72) / 25.4) < 1, `page width ${w} pt`);
      assert.ok(Math.abs(Number(h) - (29 * 72) / 25.4) < 1, `page height ${h} pt`);
    } finally {
      await labelPage.close();
    }
  });
});
