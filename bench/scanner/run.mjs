// Scanner benchmark: from the key-down of the final Enter to the screen's scan callback, in the
// real kiosk window, with xdotool typing scanner-speed bursts (5 and 10 ms between keys).
//
//   KELVORA_KIOSK_BINARY=build/bin/kelvora-kiosk \
//     xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/scanner/run.mjs [bursts per speed]
//
// Both ends are taken in the page with performance.now(): a capture-phase key-down listener on
// the window (it runs before the scanner's own listener) stamps the Enter, and the setup screen's
// diagnostic scan handler stamps the delivery (window.__lastScan.at). WebDriver collects the
// pairs after each burst. Every delivered code is also checked against what was typed. Raw
// figures go to bench/scanner/results.json.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KIOSK_BINARY, launchKiosk, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { summary } from '../lib/stats.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const BURSTS = Number(process.argv[2] || 50);
const KEY_DELAYS_MS = [5, 10];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// Stamps every Enter, and the character keys of the burst under way (to check the pace the page
// actually sees), before any other listener of the page runs.
const STAMP_KEYS = `
  window.__benchEnter = [];
  window.__benchChars = [];
  addEventListener('keydown', (e) => {
    const at = performance.now();
    if (e.key === 'Enter') window.__benchEnter.push({ at, ts: e.timeStamp, chars: window.__benchChars.splice(0) });
    else if (e.key.length === 1) window.__benchChars.push({ at, ts: e.timeStamp });
  }, true);`;

async function main() {
  const profile = makeProfile('bench-scanner');
  const kiosk = await launchKiosk(profile);
  const s = kiosk.session;
  const results = { binary: KIOSK_BINARY, burstsPerSpeed: BURSTS, speeds: {} };
  try {
    await s.waitFor('return location.pathname === "/setup"');
    const [id] = xdotool('search', '--sync', '--onlyvisible', '--name', '^Kelvora Kiosk$').split('\n');
    xdotool('windowfocus', '--sync', id);
    await s.execute(STAMP_KEYS);
    // Clock resolution as the page sees it: the smallest non-zero step of performance.now().
    results.clockStepMs = await s.execute(`
      let step = Infinity, last = performance.now();
      for (let i = 0; i < 200000 && step === Infinity; i++) {
        const t = performance.now(); if (t !== last) { step = t - last; } last = t;
      }
      return step;`);

    for (const delay of KEY_DELAYS_MS) {
      const rows = [];
      for (let i = 0; i < BURSTS; i++) {
        const code = `QXV:1:I:${randomUUID().toUpperCase()}`;
        const before = await s.execute('return { scans: window.__lastScan?.count ?? 0, enters: window.__benchEnter.length }');
        // One xdotool call for the whole burst, Enter included ("\r" types Return), so the Enter
        // follows at the burst's pace as a scanner sends it, not after a process start.
        xdotool('type', '--delay', String(delay), `${code}\r`);
        const got = await s.waitFor(
          `const [scans, enters] = arguments;
           const last = window.__lastScan;
           if (!last || last.count <= scans || window.__benchEnter.length <= enters) return null;
           return { last, enter: window.__benchEnter[window.__benchEnter.length - 1],
                    enters: window.__benchEnter.length - enters, scans: last.count - scans };`,
          5000,
          before.scans,
          before.enters,
        );
        const handled = got.enter.chars.map((c) => c.at);
        const pressed = got.enter.chars.map((c) => c.ts);
        const largestGap = (ts) => Math.max(...ts.slice(1).map((t, k) => t - ts[k]));
        rows.push({
          exact: got.last.code === code && got.scans === 1 && got.enters === 1,
          latencyMs: got.last.at - got.enter.at,
          // Gaps between character key-downs: mean and largest by the events' time stamps (when
          // the keys were pressed), largest by the time the page handled them, and from the last
          // character to the Enter.
          meanGapMs: (pressed.at(-1) - pressed[0]) / (pressed.length - 1),
          maxGapMs: largestGap(pressed),
          maxHandledGapMs: largestGap(handled),
          enterGapMs: got.enter.ts - pressed.at(-1),
        });
        await sleep(50);
      }
      results.speeds[`${delay}ms`] = {
        exact: rows.filter((r) => r.exact).length,
        enterToCallback: summary(rows.map((r) => r.latencyMs)),
        meanKeyGap: summary(rows.map((r) => r.meanGapMs)),
        maxKeyGap: summary(rows.map((r) => r.maxGapMs)),
        maxHandledKeyGap: summary(rows.map((r) => r.maxHandledGapMs)),
        enterGap: summary(rows.map((r) => r.enterGapMs)),
        raw: rows,
      };
      const { exact, enterToCallback, meanKeyGap, maxKeyGap, maxHandledKeyGap, enterGap } = results.speeds[`${delay}ms`];
      console.log(
        `xdotool --delay ${delay}: ${exact}/${BURSTS} exact; Enter key-down -> callback (ms) ` +
          `${JSON.stringify(enterToCallback)}; mean key gap seen ${JSON.stringify(meanKeyGap)}; ` +
          `largest key gap pressed ${JSON.stringify(maxKeyGap)}; largest key gap handled ${JSON.stringify(maxHandledKeyGap)}; ` +
          `last character -> Enter ${JSON.stringify(enterGap)}`,
      );
    }
    const all = Object.values(results.speeds).flatMap((v) => v.raw);
    const latencies = all.map((r) => r.latencyMs);
    // The page clock moves in whole steps, so one reading is 0 or 1 step. With the Enter landing
    // at a random phase of the step, the share of readings that crossed a step boundary times the
    // step estimates the mean latency below one step.
    results.all = {
      exact: all.filter((r) => r.exact).length,
      enterToCallback: summary(latencies),
      meanEstimateMs: Math.round((latencies.reduce((a, b) => a + b, 0) / latencies.length) * 1000) / 1000,
    };
    console.log(`all: ${JSON.stringify(results.all)}; page clock step ${results.clockStepMs} ms`);
  } finally {
    await kiosk.close();
    profile.remove();
  }
  writeFileSync(join(HERE, 'results.json'), `${JSON.stringify(results, null, 2)}\n`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
