import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { memoryReport, runDistributions } from './stats.mjs';

/** `n` values centred on `p50` (p50 exactly `p50` when n is odd). */
const around = (p50, n = 21) => Array.from({ length: n }, (_, i) => p50 + i - (n >> 1));

describe('runDistributions', () => {
  it('gives each run its own n, p50, p95 and max (nearest rank)', () => {
    const [a, b] = runDistributions([
      Array.from({ length: 20 }, (_, i) => 20 - i),
      [7],
    ]);
    assert.deepEqual(
      { n: a.n, p50: a.p50, p95: a.p95, max: a.max },
      { n: 20, p50: 10, p95: 19, max: 20 },
    );
    assert.deepEqual({ n: b.n, p50: b.p50, p95: b.p95, max: b.max }, { n: 1, p50: 7, p95: 7, max: 7 });
  });

  const cases = [
    // one run slow throughout among ordinary ones, wherever it falls
    { name: 'a slow first run', p50s: [550, 34, 35], slow: [true, false, false] },
    { name: 'a slow last run', p50s: [40, 43, 38, 130], slow: [false, false, false, true] },
    { name: 'ordinary spread', p50s: [40, 43, 38], slow: [false, false, false] },
    // more than the factor, not as much as it
    { name: 'exactly three times', p50s: [90, 30, 30], slow: [false, false, false] },
    { name: 'just above three times', p50s: [91, 30, 30], slow: [true, false, false] },
    // the others' median, not their smallest, not a median that counts the run itself
    { name: 'two others: their mean', p50s: [100, 30, 40], slow: [false, false, false] },
    { name: 'two slow of four, each against the other three', p50s: [100, 30, 30, 100], slow: [true, false, false, true] },
    // nothing to compare with
    { name: 'a single run', p50s: [500], slow: [false] },
    { name: 'two runs, one slow', p50s: [40, 400], slow: [false, true] },
  ];
  for (const { name, p50s, slow } of cases) {
    it(`flags: ${name}`, () => {
      const dists = runDistributions(p50s.map((p) => around(p)));
      assert.deepEqual(dists.map((d) => d.p50), p50s);
      assert.deepEqual(dists.map((d) => d.slow), slow);
    });
  }

  it('leaves a run without scans out: null figures, never slow, not in the others’ median', () => {
    const dists = runDistributions([[], around(200), around(40), around(50)]);
    assert.deepEqual(dists[0], { n: 0, p50: null, p95: null, max: null, othersP50: 50, slow: false });
    // against 40 and 50 alone (45), not against a 0 or null from the empty run
    assert.equal(dists[1].othersP50, 45);
    assert.equal(dists[1].slow, true);
  });
});

describe('memoryReport', () => {
  // Four hours of samples every 30 min: a warm-up rise, then `perHour` MB an hour; then idle.
  const hours = (perHour, idlePerHour = 0) => {
    const samples = [];
    for (let t = 0; t <= 4 * 3600; t += 1800) {
      const warm = Math.min(t, 3600) / 3600 * 100; // 100 MB over the first hour
      samples.push({ t, pssMb: 200 + warm + (perHour * Math.max(0, t - 3600)) / 3600, anonMb: 100 + warm });
    }
    const top = samples[samples.length - 1].pssMb;
    for (let t = 4 * 3600 + 300; t <= 5 * 3600; t += 300) samples.push({ t, pssMb: top + (idlePerHour * (t - 4 * 3600)) / 3600, anonMb: 200 });
    return samples;
  };

  it('judges the working phase after its first quarter, so the warm-up does not count', () => {
    const report = memoryReport(hours(8), 4 * 3600, 600);
    assert.equal(report.working.fromSeconds, 3600);
    assert.equal(report.working.toSeconds, 4 * 3600);
    assert.equal(report.working.slopeMbPerHour, 8);
    assert.equal(report.working.anonSlopeMbPerHour, 0);
    assert.equal(report.workingLastQuarter.fromSeconds, 3 * 3600);
    assert.equal(report.startMb, 200);
  });

  it('judges the idle phase apart, after it settled', () => {
    const report = memoryReport(hours(0, 12), 4 * 3600, 600);
    assert.equal(report.idle.fromSeconds, 4 * 3600 + 600);
    assert.equal(report.idle.slopeMbPerHour, 12);
    assert.equal(report.working.slopeMbPerHour, 0);
  });

  it('has no figure where there are not two samples, and no idle phase when there was none', () => {
    const report = memoryReport([{ t: 0, pssMb: 250 }], null, 300);
    assert.deepEqual([report.working, report.workingLastQuarter, report.idle], [null, null, null]);
    assert.equal(memoryReport(hours(5), null, 300).idle, null);
  });
});
