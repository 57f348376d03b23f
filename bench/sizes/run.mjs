// Bundle sizes: the host binary as built and stripped, the UI's scripts raw, gzipped and in
// Brotli, and every embedded asset raw and as the build embeds it (Brotli, quality 11).
//
//   node bench/sizes/run.mjs [host binary]        (default: $KELVORA_KIOSK_BINARY or build/bin/kelvora-kiosk)
//
// The stripped binary is made with `strip -o` into a temporary file; the build is not touched.
// "As embedded" is read from the build's generated asset source when it is there (the byte
// arrays the binary holds); otherwise only Node's Brotli at the same settings is shown.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(HERE, '../..');
const BINARY = resolve(
  process.argv.slice(2).find((a) => !a.startsWith('--')) || process.env.KELVORA_KIOSK_BINARY || join(ROOT, 'build/bin/kelvora-kiosk'),
);
const ASSETS = join(ROOT, 'host/assets');
// The generated source sits in the host folder of the binary's build tree.
const EMBEDDED_SOURCE = join(dirname(dirname(BINARY)), 'host/embedded_assets.cpp');

const gzip = (bytes) => gzipSync(bytes, { level: 9 }).length;
// The settings of the build's embedding step: highest quality, default window.
const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;

function filesUnder(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(p));
    else if (entry.isFile() && entry.name !== '.gitkeep') out.push(p);
  }
  return out.sort();
}

/** Path → {raw, packed} from the generated source: each array's byte count and the table's raw size. */
function embeddedSizes(source) {
  const text = readFileSync(source, 'utf8');
  const arrays = new Map();
  for (const m of text.matchAll(/const std::uint8_t (kData\d+)\[\] = \{([^}]*)\};/g)) {
    arrays.set(m[1], (m[2].match(/,/g) || []).length);
  }
  const sizes = {};
  for (const m of text.matchAll(/\{"([^"]+)", \{(kData\d+), sizeof kData\d+\}, (\d+)\}/g)) {
    sizes[m[1]] = { raw: Number(m[3]), packed: arrays.get(m[2]) };
  }
  return sizes;
}

const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-sizes-'));
try {
  const stripped = join(work, 'kelvora-kiosk.stripped');
  execFileSync('strip', ['-o', stripped, BINARY]);
  const binary = { path: relative(ROOT, BINARY), asBuilt: statSync(BINARY).size, stripped: statSync(stripped).size };

  const embedded = existsSync(EMBEDDED_SOURCE) ? embeddedSizes(EMBEDDED_SOURCE) : null;
  const assets = filesUnder(ASSETS).map((p) => {
    const bytes = readFileSync(p);
    const name = '/' + relative(ASSETS, p);
    return {
      name,
      raw: bytes.length,
      gzip9: gzip(bytes),
      brotli11: brotli(bytes),
      embedded: embedded?.[name]?.packed ?? null,
      // A build made from other files than these: its figure is not this file's.
      embeddedMatches: embedded ? embedded[name]?.raw === bytes.length : null,
    };
  });
  const sum = (rows, key) => rows.reduce((a, r) => a + (r[key] ?? 0), 0);
  const scripts = assets.filter((a) => a.name.endsWith('.js'));
  const results = {
    binary,
    scripts,
    scriptsTotal: { raw: sum(scripts, 'raw'), gzip9: sum(scripts, 'gzip9'), brotli11: sum(scripts, 'brotli11') },
    assets,
    assetsTotal: {
      files: assets.length,
      raw: sum(assets, 'raw'),
      gzip9: sum(assets, 'gzip9'),
      brotli11: sum(assets, 'brotli11'),
      embedded: embedded ? sum(assets, 'embedded') : null,
      embeddedSource: embedded ? relative(ROOT, EMBEDDED_SOURCE) : null,
      embeddedMatchesAssets: embedded ? assets.every((a) => a.embeddedMatches) && Object.keys(embedded).length === assets.length : null,
    },
  };

  const kb = (n) => (n == null ? '-' : (n / 1024).toFixed(1));
  console.log(`host binary ${binary.path}: as built ${kb(binary.asBuilt)} KiB, stripped ${kb(binary.stripped)} KiB`);
  console.log('asset                                   raw KiB  gzip-9 KiB  brotli-11 KiB  embedded KiB');
  for (const a of assets) {
    console.log(`${a.name.padEnd(38)} ${kb(a.raw).padStart(8)} ${kb(a.gzip9).padStart(11)} ${kb(a.brotli11).padStart(14)} ${kb(a.embedded).padStart(13)}`);
  }
  const t = results.assetsTotal;
  console.log(`${'scripts (*.js)'.padEnd(38)} ${kb(results.scriptsTotal.raw).padStart(8)} ${kb(results.scriptsTotal.gzip9).padStart(11)} ${kb(results.scriptsTotal.brotli11).padStart(14)}`);
  console.log(`${`all ${t.files} assets`.padEnd(38)} ${kb(t.raw).padStart(8)} ${kb(t.gzip9).padStart(11)} ${kb(t.brotli11).padStart(14)} ${kb(t.embedded).padStart(13)}`);
  if (embedded && !t.embeddedMatchesAssets) console.log(`note: ${t.embeddedSource} was built from other files than host/assets`);

  const out = resolve(HERE, process.env.BENCH_OUT || 'results.json');
  writeFileSync(out, JSON.stringify(results, null, 1) + '\n');
  console.log(`raw figures: ${out}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
