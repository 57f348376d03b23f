// Killed at random moments: the kiosk's whole process tree is SIGKILLed about twenty times while
// checkouts and returns are sent, queued through outages and replayed, and started again on the
// same profile. Every operation the screen confirmed is on the server exactly once, and none is
// there twice.
// KILL_SEED replays a run's choices (its seed is printed); KILLS changes the count. Needs a
// display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { formatReport, runKillHarness, tally } from './lib/killHarness.mjs';

const kills = Number(process.env.KILLS ?? 20);
const seed = Number(process.env.KILL_SEED ?? Math.floor(Math.random() * 2 ** 31));

// The comparison the run ends with: the run can only fail if this finds what is wrong.
describe('what the comparison counts as lost or duplicated', () => {
  const movements = (...renters) => renters.map((renter_id, id) => ({ id, renter_id }));
  // Renter 1's one-unit rental (id 10) with `back` units returned.
  const rental = (back) => [{ id: 10, renter_id: 1, lines: [{ quantity: 1, returned_quantity: back }] }];
  for (const [name, confirmed, onServer, lost, duplicated, kind = 'checkout'] of [
    ['confirmed on the server, there once', 'server', movements(1), 0, 0],
    ['confirmed as queued, there once', 'queued', movements(1), 0, 0],
    ['confirmed, missing', 'queued', movements(2), 1, 0],
    ['confirmed, there twice', 'server', movements(1, 1), 0, 1],
    ['unconfirmed, missing', null, movements(), 0, 0],
    ['unconfirmed, there once', null, movements(1), 0, 0],
    ['unconfirmed, there twice', null, movements(1, 1), 0, 1],
    ['return confirmed, unit back', 'queued', rental(1), 0, 0, 'return'],
    ['return confirmed, unit still out', 'server', rental(0), 1, 0, 'return'],
    ['return unconfirmed, unit still out', null, rental(0), 0, 0, 'return'],
    ['return taken twice', null, rental(2), 0, 1, 'return'],
  ]) {
    test(name, () => {
      const figures = tally([{ kind, renterId: 1, rentalId: 10, confirmed }], onServer);
      assert.deepEqual({ lost: figures.lost, duplicated: figures.duplicated }, { lost, duplicated });
    });
  }
});

describe('the kiosk killed while it sends, queues and replays checkouts and returns', () => {
  test(`${kills} kills (seed ${seed}): nothing confirmed lost, nothing applied twice`, { timeout: 900000 }, async (t) => {
    t.diagnostic(`KILL_SEED=${seed}`);
    const report = await runKillHarness({ kills, seed, say: (line) => t.diagnostic(line) });
    const { faulty, stalls } = report;
    for (const line of formatReport(report)) t.diagnostic(line);
    const detail = JSON.stringify({ seed, faulty, stalls });
    assert.equal(report.lost, 0, `confirmed operations missing on the server: ${detail}`);
    assert.equal(report.duplicated, 0, `operations applied more than once: ${detail}`);
    // No fault here refuses a write: a write in conflict would be one the server took twice.
    assert.equal(report.queueLeft?.conflicts, 0, `writes left in conflict: ${JSON.stringify(report.queueLeft)}`);
    // A run whose kills found no kiosk, or that never queued a confirmed checkout, proves nothing.
    assert.ok(report.treesKilled >= kills && report.confirmedQueued > 0 && report.applied > 0 && report.returns > 0, `too little was exercised: ${detail}`);
    assert.ok(stalls.length <= kills / 5, `the kiosk too often failed to come back: ${detail}`);
  });
});
