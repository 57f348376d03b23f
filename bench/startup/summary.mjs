// The start-up benchmark's figures from its runs: the console table and the results file's summary.
// Medians over runs (ranges beside), the scans of every run pooled, and each run's scans on its own
// with a run far slower than the others flagged: a run slow throughout would otherwise only raise
// the pooled p95.
import { percentile, runDistributions } from '../lib/stats.mjs';

/** A run whose scan p50 is more than this many times the median of the other runs' p50s is flagged. */
export const SLOW_RUN_FACTOR = 3;

const LABEL = { kiosk: 'kelvora-kiosk (WebKitGTK)', view: 'bare WebKitGTK view, same page', chromium: 'chromium --app' };
const median = (xs) => percentile(xs, 50);

/**
 * `results`: for each contender, its runs as `run.mjs` measures them; `run`: runs, idleS, scans,
 * loadBefore, loadAfter. Returns the console lines and the summary kept in the results file.
 */
export function summarize(results, run) {
  const names = Object.keys(results);
  const pick = (name, f) => results[name].map(f).filter((x) => x !== null && x !== undefined);
  const fmt = (xs, d = 0) => (xs.length ? `${median(xs).toFixed(d)} (${Math.min(...xs).toFixed(d)}–${Math.max(...xs).toFixed(d)})` : '–');
  const ms = (x) => (x === null ? '–' : x.toFixed(1));
  const lines = [
    `runs: ${run.runs} per contender, alternating; idle ${run.idleS} s; ${run.scans} scans; load average ${run.loadBefore} before, ${run.loadAfter} after`,
    '| contender | start → cockpit with data, ms | first paint, ms | started again → cockpit with data, ms | PSS idle, MB | PSS after scans, MB | scan Enter → row p50 / p95 / max, ms, all runs (missed) |',
    '|---|---|---|---|---|---|---|',
  ];
  const runLines = [
    `scans run by run (flagged: p50 more than ${SLOW_RUN_FACTOR}× the median of the other runs' p50s):`,
    '| contender | run | scans | p50 / p95 / max, ms | Enter handled after its key-down, p50 / max, ms | burst span p50, ms | CPU per scan, ms | missed | |',
    '|---|---|---|---|---|---|---|---|---|',
  ];
  const summary = {};
  for (const name of names) {
    const scans = results[name].flatMap((r) => r.scanMs || []);
    const missed = results[name].reduce((a, r) => a + (r.missed || 0), 0);
    const scanRuns = run.scans > 0 ? runDistributions(results[name].map((r) => r.scanMs || []), SLOW_RUN_FACTOR) : [];
    summary[name] = {
      startMs: median(pick(name, (r) => r.startMs)),
      restartMs: median(pick(name, (r) => r.restartMs)),
      idleMb: median(pick(name, (r) => r.idle.mb)),
      afterScansMb: run.scans > 0 ? median(pick(name, (r) => r.afterScans?.mb)) : null,
      scan: scans.length ? { n: scans.length, p50: percentile(scans, 50), p95: percentile(scans, 95), max: Math.max(...scans), missed } : null,
      scanRuns: scanRuns.map((d, i) => {
        const late = results[name][i].enterLateMs || [];
        return { run: i + 1, ...d, missed: results[name][i].missed || 0, enterLateP50: late.length ? median(late) : null };
      }),
      slowScanRuns: scanRuns.flatMap((d, i) => (d.slow ? [i + 1] : [])),
    };
    const s = summary[name].scan;
    lines.push(
      `| ${LABEL[name]} | ${fmt(pick(name, (r) => r.startMs))} | ${fmt(pick(name, (r) => r.firstPaintMs))} | ${fmt(pick(name, (r) => r.restartMs))} | ` +
        `${fmt(pick(name, (r) => r.idle.mb))} | ${fmt(pick(name, (r) => r.afterScans?.mb))} | ` +
        `${s ? `${s.p50.toFixed(1)} / ${s.p95.toFixed(1)} / ${s.max.toFixed(1)} (${missed})` : '–'} |`,
    );
    for (const d of summary[name].scanRuns) {
      const flag = d.slow ? `**slow**: p50 ${(d.p50 / d.othersP50).toFixed(1)}× the others' ${ms(d.othersP50)}` : '';
      const r = results[name][d.run - 1];
      const late = r.enterLateMs?.length ? `${ms(median(r.enterLateMs))} / ${ms(Math.max(...r.enterLateMs))}` : '–';
      const span = r.burstSpanMs?.length ? ms(median(r.burstSpanMs)) : '–';
      const cpu = r.scanCpuMs ? Object.values(r.scanCpuMs).reduce((a, b) => a + b, 0).toFixed(1) : '–';
      runLines.push(`| ${LABEL[name]} | ${d.run} | ${d.n} | ${ms(d.p50)} / ${ms(d.p95)} / ${ms(d.max)} | ${late} | ${span} | ${cpu} | ${d.missed} | ${flag} |`);
    }
  }
  if (summary.kiosk && summary.chromium) {
    const ratio = (k) => (summary.kiosk[k] / summary.chromium[k]).toFixed(2);
    lines.push(
      `ratio kiosk/chromium: start ${ratio('startMs')}, started again ${ratio('restartMs')} (goal ≤ 0.7), PSS idle ${ratio('idleMb')}` +
        (run.scans > 0 ? `, PSS after scans ${ratio('afterScansMb')}` : '') + ' (goals ≤ 0.6 and ≤ 200 MB)',
    );
  }
  if (summary.kiosk && summary.view) {
    // What the kiosk's host, bridge and services add to its engine showing the same page.
    const signed = (x, d) => `${x < 0 ? '−' : '+'}${Math.abs(x).toFixed(d)}`;
    const more = (k, d = 0) => signed(summary.kiosk[k] - summary.view[k], d);
    lines.push(
      `kiosk over the bare view: start ${more('startMs')} ms, PSS idle ${more('idleMb', 1)} MB` +
        (summary.kiosk.scan && summary.view.scan ? `, scan p95 ${signed(summary.kiosk.scan.p95 - summary.view.scan.p95, 1)} ms` : ''),
    );
  }
  if (run.scans > 0) {
    lines.push('', ...runLines);
    for (const name of names) {
      const slow = summary[name].slowScanRuns;
      if (slow.length) lines.push(`SLOW SCAN RUN: ${LABEL[name]}, run ${slow.join(', ')}: the pooled figures above include it`);
    }
  }
  return { lines, summary };
}
