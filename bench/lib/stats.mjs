// Distribution summaries shared by the benchmarks.

/** Nearest-rank percentile of `values` (0 < p ≤ 100). */
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** Count, range, p50/p95/p99 and mean, rounded to microseconds when the values are milliseconds. */
export function summary(values) {
  const r = (x) => Math.round(x * 1000) / 1000;
  return {
    n: values.length,
    min: r(Math.min(...values)),
    p50: r(percentile(values, 50)),
    p95: r(percentile(values, 95)),
    p99: r(percentile(values, 99)),
    max: r(Math.max(...values)),
    mean: r(values.reduce((a, b) => a + b, 0) / values.length),
  };
}

/** Middle value of `values`; the mean of the two middle ones when their count is even. */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * One distribution per run (`runs`: each run's values): n, p50, p95, max, and whether the run is
 * slow, i.e. its p50 is more than `factor` times the median of the other runs' p50s. Pooling every
 * run's values into one percentile hides a run that was slow throughout; this shows it. A run
 * without values has null figures, is never slow and is left out of the others' median.
 */
export function runDistributions(runs, factor = 3) {
  const dists = runs.map((values) =>
    values.length
      ? { n: values.length, p50: percentile(values, 50), p95: percentile(values, 95), max: Math.max(...values) }
      : { n: 0, p50: null, p95: null, max: null },
  );
  return dists.map((d, i) => {
    const others = dists.filter((o, j) => j !== i && o.n > 0).map((o) => o.p50);
    const othersP50 = others.length ? median(others) : null;
    return { ...d, othersP50, slow: d.n > 0 && othersP50 !== null && d.p50 > factor * othersP50 };
  });
}

/** Least-squares slope of y over x, or null when x does not vary. */
export function slope(points) {
  const n = points.length;
  if (n < 2) return null;
  const mx = points.reduce((a, p) => a + p.x, 0) / n;
  const my = points.reduce((a, p) => a + p.y, 0) / n;
  const sxx = points.reduce((a, p) => a + (p.x - mx) ** 2, 0);
  return sxx === 0 ? null : points.reduce((a, p) => a + (p.x - mx) * (p.y - my), 0) / sxx;
}

const round1 = (x) => (x === null ? null : Math.round(x * 10) / 10);

/** Slope of `key` over the samples' `t` (seconds), in MB per hour. */
function perHour(samples, key) {
  const s = slope(samples.map((p) => ({ x: p.t, y: p[key] })));
  return s === null ? null : round1(s * 3600);
}

/**
 * The soak's growth figures from its memory samples ({t, pssMb, anonMb?}, t in seconds from the
 * start). The working phase (samples up to `idleFrom`, all when it is null) is judged over its
 * last three quarters, after its warm-up, and over its last quarter (has it levelled off?); the
 * idle phase over its samples from `settleSeconds` after it began.
 */
export function memoryReport(samples, idleFrom, settleSeconds) {
  const working = samples.filter((s) => idleFrom === null || s.t <= idleFrom);
  const idle = idleFrom === null ? [] : samples.filter((s) => s.t >= idleFrom + settleSeconds);
  const end = working.length ? working[working.length - 1].t : 0;
  const figure = (points) =>
    points.length < 2
      ? null
      : {
          fromSeconds: points[0].t,
          toSeconds: points[points.length - 1].t,
          fromMb: points[0].pssMb,
          toMb: points[points.length - 1].pssMb,
          slopeMbPerHour: perHour(points, 'pssMb'),
          anonSlopeMbPerHour: points.every((p) => typeof p.anonMb === 'number') ? perHour(points, 'anonMb') : null,
        };
  return {
    startMb: samples.length ? samples[0].pssMb : null,
    maxMb: samples.length ? Math.max(...samples.map((s) => s.pssMb)) : null,
    working: figure(working.filter((s) => s.t >= end / 4)),
    workingLastQuarter: figure(working.filter((s) => s.t >= (end * 3) / 4)),
    idle: figure(idle),
  };
}
