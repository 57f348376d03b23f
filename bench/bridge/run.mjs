// Bridge benchmark: page → host → page round trips through the real kiosk window, for a no-op
// facility call (window.is_decorated), one durable SQL insert (sql.execute, WAL with
// synchronous=FULL, on the profile's disk) and one HTTP GET to a loopback server (http.fetch).
//
//   KELVORA_KIOSK_BINARY=build/bin/kelvora-kiosk \
//     xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/bridge/run.mjs [samples per kind]
//
// Everything is timed in the page with performance.now() around one awaited
// window.kelvora.invoke(...), one call at a time after a warm-up. The page clock moves in
// coarse steps in this web view, so each kind is also timed as a whole run of sequential calls
// (total / count = the mean round trip). Raw figures go to bench/bridge/results.json.
import { createServer } from 'node:http';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KIOSK_BINARY, launchKiosk, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { summary } from '../lib/stats.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const SAMPLES = Number(process.argv[2] || 1000);
const WARMUP = 50;

// Runs in the page: `count` sequential calls made by `makeCall(i)`, timed one by one and as a
// whole. Returns the per-call durations and the whole run's duration.
const RUN_IN_PAGE = `
  const [kind, count, warmup, origin, done] = arguments;
  const calls = {
    noop: () => window.kelvora.invoke('window.is_decorated', {}),
    sql: (i) => window.kelvora.invoke('sql.execute', {
      db: 'sqlite:bench.db',
      query: 'INSERT INTO request_queue (id, url, method, data, headers, timestamp) VALUES ($1, $2, $3, $4, $5, $6)',
      values: [kind + '-' + i + '-' + Math.random(), '/kiosk/movements', 'POST', '{"lines":[]}', '{}', Date.now()],
    }),
    http: (i) => window.kelvora.invoke('http.fetch', {
      requestId: 'bench-' + i + '-' + Math.random(),
      method: 'GET',
      url: origin + '/renters?per_page=1',
      headers: { Accept: 'application/json, text/plain, */*', Authorization: 'Bearer bench' },
    }),
  };
  (async () => {
    const call = calls[kind];
    for (let i = 0; i < warmup; i++) await call(-i - 1);
    const each = [];
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const t0 = performance.now();
      const answer = await call(i);
      each.push(performance.now() - t0);
      if (kind === 'http' && answer.status !== 200) throw new Error('HTTP ' + answer.status);
    }
    const whole = performance.now() - start;
    // The clock's step: the smallest non-zero difference between readings.
    let step = Infinity;
    for (let i = 0, last = performance.now(); i < 200000; i++) {
      const now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; }
    }
    done({ each, whole, step });
  })().catch((e) => done({ error: String(e && e.message || e) }));`;

async function main() {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end('{"data":[{"id":1,"name":"Bench"}],"meta":{"total":1}}');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;

  const profile = makeProfile('bench-bridge');
  const kiosk = await launchKiosk(profile);
  const s = kiosk.session;
  const results = { binary: KIOSK_BINARY, samplesPerKind: SAMPLES, warmup: WARMUP, kinds: {} };
  try {
    await s.invoke('sql.load', { db: 'sqlite:bench.db' });
    await s.invoke('sql.execute', {
      db: 'sqlite:bench.db',
      query:
        'CREATE TABLE IF NOT EXISTS request_queue (id TEXT PRIMARY KEY, url TEXT NOT NULL, method TEXT NOT NULL, ' +
        "data TEXT, headers TEXT, timestamp INTEGER NOT NULL, retry_count INTEGER DEFAULT 0, max_retries INTEGER DEFAULT 3, " +
        "status TEXT DEFAULT 'pending', error TEXT, conflict_data TEXT)",
      values: [],
    });
    for (const kind of ['noop', 'sql', 'http']) {
      const r = await s.executeAsync(RUN_IN_PAGE, kind, SAMPLES, WARMUP, origin);
      if (r.error) throw new Error(`${kind}: ${r.error}`);
      results.kinds[kind] = { perCall: summary(r.each), wholeRunMeanMs: r.whole / SAMPLES, clockStepMs: r.step, raw: r.each };
      const { raw, ...shown } = results.kinds[kind];
      console.log(kind, JSON.stringify(shown));
    }
    const rows = await s.invoke('sql.select', { db: 'sqlite:bench.db', query: 'SELECT COUNT(*) AS n FROM request_queue', values: [] });
    results.sqlRowsWritten = rows.value[0].n;
  } finally {
    await kiosk.close();
    server.close();
    profile.remove();
  }
  const out = join(HERE, process.env.BENCH_OUT || 'results.json');
  writeFileSync(out, JSON.stringify(results, null, 1) + '\n');
  console.log(`raw figures: ${out}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
