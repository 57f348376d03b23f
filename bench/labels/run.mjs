// Label benchmark: a label drawn as a 300 dpi PNG in the real kiosk window, by the UI's own
// label modules, and the whole direct print of one label (PNG, bridge, print tool, scheduler).
//
//   xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/labels/run.mjs [labels per size]   (default 60)
//
// The PNG is drawn in the page (canvas, `toDataURL`): `renderLabelPng` of ui/labels/rendering,
// bundled by the project's Vite into one script and run in the kiosk window through WebDriver,
// as the label e2e test does. Three timings per label, each in the page with performance.now():
//   render     renderLabelPng(input), its QR image made beforehand (what printLabelSilent does);
//   qr+render  makeQrDataUrl(code) then renderLabelPng (what a print from a dialog does);
//   print      makeQrDataUrl + printLabelSilent to a stopped queue of a private CUPS scheduler
//              (render, the PNG over the bridge, the host writing it and running `lp`).
// Each PNG's pixel size is read back from its header and checked against the label size.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KIOSK_BINARY, launchKiosk, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { bundleLabelModules } from '../../tests/e2e/lib/labelModules.mjs';
import { startHostService } from '../../tests/e2e/lib/services.mjs';
import { summary } from '../lib/stats.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
// Flags (such as the `--from-bench` that bench.sh may pass to every benchmark) are not counts.
const PER_SIZE = Number(process.argv.slice(2).find((a) => !a.startsWith('--')) || 60);
const WARMUP = 3;
// A landscape item label (the common roll) and a portrait one.
const SIZES = [
  { widthMm: 90, heightMm: 29, labelType: 'item' },
  { widthMm: 62, heightMm: 100, labelType: 'renter' },
];
const NAMES = ['Perceuse Bosch', 'Radio Motorola DP1400', 'Rallonge 25 m', 'Zoé Müller-Lefèvre', 'Talkie festival', 'Gilet fluo'];

// Runs in the page: label number `i` of one size, with its own code and name, timed three ways.
const ONE_LABEL_IN_PAGE = `
  const [size, names, i, printer, done] = arguments;
  const { renderLabelPng, printLabelSilent, makeQrDataUrl } = window.KelvoraLabels;
  const name = names[Math.abs(i) % names.length] + ' ' + i;
  const code = 'BENCH-' + String(Math.abs(i)).padStart(4, '0');
  const qrText = 'QXV:1:i:' + crypto.randomUUID();
  const input = (qrDataUrl) => ({ ...size, qrDataUrl, name, code });
  (async () => {
    const qr = await makeQrDataUrl(qrText);
    let t0 = performance.now();
    const png = await renderLabelPng(input(qr));
    const render = performance.now() - t0;

    t0 = performance.now();
    await renderLabelPng(input(await makeQrDataUrl(qrText)));
    const qrRender = performance.now() - t0;

    t0 = performance.now();
    await printLabelSilent({ ...input(await makeQrDataUrl(qrText)), printerName: printer, copies: 1 });
    const print = performance.now() - t0;
    done({ render, qrRender, print, png });
  })().catch((e) => done({ error: String(e && e.message || e) }));`;

/** Width and height from a PNG data URL's IHDR chunk. */
function pngSize(dataUrl) {
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}
const px300 = (mm) => Math.round((mm / 25.4) * 300);

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-labels-'));
  const profile = makeProfile('bench-labels');
  let cups;
  let kiosk;
  const results = { binary: KIOSK_BINARY, labelsPerSize: PER_SIZE, warmup: WARMUP, sizes: [] };
  try {
    const script = await bundleLabelModules(work, {
      renderLabelPng: 'labels/rendering/renderLabelPng.ts',
      printLabelSilent: 'labels/rendering/printing.ts',
      makeQrDataUrl: 'labels/rendering/qrImage.ts',
    });
    cups = await startHostService('with_cups.sh', [], 'CUPS_SERVER');
    kiosk = await launchKiosk(profile, { env: { CUPS_SERVER: cups.value } });
    if ((await kiosk.session.execute(script)) !== true) throw new Error('the label modules did not load in the page');
    for (const size of SIZES) {
      const r = { render: [], qrRender: [], print: [], pngBytes: [] };
      for (let i = -WARMUP; i < PER_SIZE; i++) {
        const one = await kiosk.session.executeAsync(ONE_LABEL_IN_PAGE, size, NAMES, i, 'TestQL');
        if (one.error) throw new Error(one.error);
        if (i < 0) continue;
        for (const k of ['render', 'qrRender', 'print']) r[k].push(one[k]);
        r.pngBytes.push(Buffer.from(one.png.slice(one.png.indexOf(',') + 1), 'base64').length);
        if (i === 0) r.first = one.png;
      }
      const got = pngSize(r.first);
      const want = { width: px300(size.widthMm), height: px300(size.heightMm) };
      if (got.width !== want.width || got.height !== want.height) {
        throw new Error(`${size.widthMm}×${size.heightMm} mm gave ${got.width}×${got.height} px, not ${want.width}×${want.height}`);
      }
      const row = {
        ...size,
        pixels: got,
        pngBytes: summary(r.pngBytes),
        render: summary(r.render),
        qrRender: summary(r.qrRender),
        print: summary(r.print),
        raw: { render: r.render, qrRender: r.qrRender, print: r.print },
      };
      results.sizes.push(row);
      const { raw, ...shown } = row;
      console.log(JSON.stringify(shown));
    }
  } finally {
    await kiosk?.close();
    await cups?.stop();
    profile.remove();
    rmSync(work, { recursive: true, force: true });
  }
  const out = resolve(HERE, process.env.BENCH_OUT || 'results.json');
  writeFileSync(out, JSON.stringify(results, null, 1) + '\n');
  console.log(`raw figures: ${out}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
