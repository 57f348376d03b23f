// Offline queue benchmark in the real kiosk window against the demo server: the time the UI's
// queue takes to store one write while the server is out of reach, and how fast the stored
// writes reach the server once it is back.
//
//   xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/queue/run.mjs [writes]   (default 500)
//
// Path measured: `OfflineQueueService.enqueue` of the running UI, the call the checkout's and the
// return's offline branch make (through `enqueueWithToast`, which adds only the toast), reached
// through the queue the UI exposes under WebDriver (`window.__kelvoraOfflineQueue`). Each call is
// one durable INSERT through the bridge's `sql.execute`. The writes are checkouts as the cockpit
// queues them (POST /kiosk/movements, a rental of one unit, with an Idempotency-Key).
//
// Replay: the demo server drops every connection while the writes are queued; then its faults
// are cleared and the UI finds the server back by itself (probe every 5 s while unreachable) and
// replays the queue. The server's request log (admin API) gives each request's arrival time.
import { writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDemoServer, writeProvisioning } from '../../tests/e2e/lib/demoServer.mjs';
import { KIOSK_BINARY, launchKiosk, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { startKeyring, until } from '../../tests/e2e/lib/services.mjs';
import { summary } from '../lib/stats.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
// Flags (such as the `--from-bench` that bench.sh may pass to every benchmark) are not counts.
const WRITES = Number(process.argv.slice(2).find((a) => !a.startsWith('--')) || 500);
// The first calls (JIT, first statement preparation) are queued and replayed but not timed.
const WARMUP = 10;
const RENTER_ID = 6;
const MOVEMENTS = '/kiosk/movements';

// Runs in the page: `count` writes queued one at a time, each timed, and the whole run timed.
const ENQUEUE_IN_PAGE = `
  const [count, warmup, itemId, renterId, done] = arguments;
  const queue = window.__kelvoraOfflineQueue;
  const write = (i) => queue.enqueue({
    url: '${MOVEMENTS}',
    method: 'POST',
    data: { kind: 'rental', renter_id: renterId, lines: [{ item_id: itemId, quantity: 1 }], status: 'draft', note: 'bench ' + i },
    headers: { 'Idempotency-Key': crypto.randomUUID() },
    retryCount: 0,
    maxRetries: 3,
    status: 'pending',
  });
  (async () => {
    if (!queue) throw new Error('the queue is not exposed (not under WebDriver?)');
    for (let i = 0; i < warmup; i++) await write(-i - 1);
    const each = [];
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const t0 = performance.now();
      await write(i);
      each.push(performance.now() - t0);
    }
    const whole = performance.now() - start;
    let step = Infinity;
    for (let i = 0, last = performance.now(); i < 200000; i++) {
      const now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; }
    }
    done({ each, whole, step });
  })().catch((e) => done({ error: String(e && e.message || e) }));`;

/** The time between consecutive arrivals of `entries` (request log order). */
const gaps = (entries) => entries.slice(1).map((e, i) => Date.parse(e.time) - Date.parse(entries[i].time));

// Runs in the page after the replay: the bridge's HTTP facility alone against the same server,
// one request at a time, for the two kinds the replay and the screens send (a keyed write and a
// read; both may go over a kept-alive connection).
const HTTP_IN_PAGE = `
  const [origin, token, itemId, renterId, count, done] = arguments;
  const headers = { Accept: 'application/json', Authorization: 'Bearer ' + token };
  const calls = {
    post: (i) => window.kelvora.invoke('http.fetch', {
      requestId: 'bench-post-' + i + '-' + Math.random(), method: 'POST', url: origin + '${MOVEMENTS}',
      headers: { ...headers, 'Content-Type': 'application/json', 'Idempotency-Key': crypto.randomUUID() },
      body: JSON.stringify({ kind: 'rental', renter_id: renterId, lines: [{ item_id: itemId, quantity: 1 }], status: 'draft', note: 'bench http ' + i }),
    }),
    get: (i) => window.kelvora.invoke('http.fetch', {
      requestId: 'bench-get-' + i + '-' + Math.random(), method: 'GET', url: origin + '/renters?per_page=1', headers,
    }),
  };
  (async () => {
    const out = {};
    for (const kind of Object.keys(calls)) {
      out[kind] = [];
      for (let i = 0; i < count; i++) {
        const t0 = performance.now();
        const answer = await calls[kind](i);
        out[kind].push(performance.now() - t0);
        if (answer.status >= 300) throw new Error(kind + ': HTTP ' + answer.status);
      }
    }
    done(out);
  })().catch((e) => done({ error: String(e && e.message || e) }));`;
const HTTP_SAMPLES = 100;

const STATS = 'const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then(done, (e) => done({ error: String(e) }));';

async function main() {
  const profile = makeProfile('bench-queue');
  const server = await startDemoServer(profile.root, `bench-queue-${process.pid}`);
  let keyring;
  let kiosk;
  const results = { binary: KIOSK_BINARY, writes: WRITES, warmup: WARMUP };
  try {
    // A stock large enough that every queued rental is accepted when replayed.
    const itemId = (await server.api('POST', '/items', { name: 'Bench cable', quantity: 9999 })).data.id;
    const total = WRITES + WARMUP;

    writeProvisioning(profile, server, { soundEnabled: false });
    keyring = await startKeyring(profile);
    await server.admin('POST', '/faults', { path_prefix: '/', drop: true });
    kiosk = await launchKiosk(profile, { env: keyring.env });
    const s = kiosk.session;
    await until(
      async () => (await s.execute('return document.querySelector("[data-status]")?.dataset.status ?? null')) === 'offline',
      'the indicator to show offline',
      60000,
    );

    const r = await s.executeAsync(ENQUEUE_IN_PAGE, WRITES, WARMUP, itemId, RENTER_ID);
    if (r.error) throw new Error(r.error);
    results.enqueue = { perCall: summary(r.each), wholeRunMeanMs: r.whole / WRITES, clockStepMs: r.step, raw: r.each };
    const { raw, ...shown } = results.enqueue;
    console.log('enqueue', JSON.stringify(shown));

    const stats = await s.executeAsync(STATS);
    if (stats.pending !== total) throw new Error(`expected ${total} pending writes, the queue holds ${JSON.stringify(stats)}`);
    const early = (await server.log()).filter((e) => e.path === MOVEMENTS && e.status !== 0);
    if (early.length) throw new Error(`${early.length} writes were answered while the server was unreachable`);

    // Back: from here the UI alone decides when to replay.
    const logBefore = (await server.log()).length;
    const cleared = Date.now();
    await server.admin('DELETE', '/faults');
    const applied = (log) => log.filter((e) => e.method === 'POST' && e.path === MOVEMENTS && e.status === 201 && !e.replayed);
    let log = [];
    await until(
      async () => {
        log = (await server.log()).slice(logBefore);
        return applied(log).length >= total;
      },
      `all ${total} writes to be applied`,
      60000 + total * 100,
    );
    await until(async () => (await s.executeAsync(STATS)).total === 0, 'the queue to be empty', 30000);

    const posts = log.filter((e) => e.method === 'POST' && e.path === MOVEMENTS);
    const done = applied(log);
    const times = posts.map((e) => Date.parse(e.time));
    const first = Math.min(...times);
    const last = Math.max(...done.map((e) => Date.parse(e.time)));
    const keys = new Set(posts.map((e) => e.idempotency_key));
    const onServer = (await server.movements()).filter((m) => m.lines.some((l) => l.item_id === itemId));
    results.replay = {
      queued: total,
      postsReceived: posts.length,
      applied: done.length,
      distinctKeys: keys.size,
      movementsOnServer: onServer.length,
      faultsClearedToFirstReplayMs: first - cleared,
      firstToLastArrivalMs: last - first,
      requestsPerSecondReplay: Math.round(((total - 1) / ((last - first) / 1000)) * 10) / 10,
      faultsClearedToLastArrivalMs: last - cleared,
      requestsPerSecondFromServerBack: Math.round((total / ((last - cleared) / 1000)) * 10) / 10,
      gapBetweenArrivalsMs: summary(gaps(posts)),
      otherRequestsDuringReplay: log.filter((e) => e.path !== MOVEMENTS && Date.parse(e.time) >= first && Date.parse(e.time) <= last).length,
    };
    console.log('replay', JSON.stringify(results.replay));
    if (onServer.length !== total || posts.length !== total) {
      throw new Error(`replay was not exactly once: ${posts.length} posts, ${onServer.length} movements for ${total} writes`);
    }

    const http = await s.executeAsync(HTTP_IN_PAGE, server.origin, server.token, itemId, RENTER_ID, HTTP_SAMPLES);
    if (http.error) throw new Error(http.error);
    results.httpFetchToDemoServer = { post: summary(http.post), get: summary(http.get) };
    console.log('http.fetch to the demo server', JSON.stringify(results.httpFetchToDemoServer));
  } finally {
    await kiosk?.close();
    await keyring?.stop();
    await server.stop();
    profile.remove();
  }
  const out = resolve(HERE, process.env.BENCH_OUT || 'results.json');
  writeFileSync(out, JSON.stringify(results, null, 1) + '\n');
  console.log(`raw figures: ${out}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
