// Kill and replay: one demo server and one kiosk profile kept across restarts; checkouts and
// returns are made while the server is at times out of reach, and the kiosk's whole process tree
// is killed with SIGKILL at random moments (during a send, right after a press, while queued
// writes wait or are replayed), then started again on the same profile. At the end the queue is
// left to drain and the server's state is compared with what the screen confirmed: a confirmed
// checkout is on the server exactly once, an unconfirmed one at most once; a confirmed return has
// given its unit back. Each operation has a renter of its own, so its movements are found by
// renter; a return is of a one-unit rental made through the API for it.
import { readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { fillCart, renterSearchHasFocus, selectedRenterIs } from './counter.mjs';
import { startDemoServer, writeProvisioning } from './demoServer.mjs';
import { KIOSK_BINARY, launchKiosk, makeProfile } from './kiosk.mjs';
import { clickButton, waitForPage } from './page.mjs';
import { focusKioskWindow, scan } from './scanner.mjs';
import { startKeyring, until } from './services.mjs';

// What the operator presses and is told, by operation.
const SCREEN = {
  checkout: {
    tab: 'Location',
    validate: "✓ VALIDER L'EMPRUNT",
    doneOnServer: 'Emprunt validé !',
    doneOffline: 'Emprunt validé (hors ligne) !',
    queuedToast: "Hors ligne — emprunt mis en file d'attente",
  },
  return: {
    tab: 'Retour',
    validate: '✓ VALIDER LE RETOUR',
    doneOnServer: 'Retour validé !',
    doneOffline: 'Retour validé (hors ligne) !',
    queuedToast: "Hors ligne — retour mis en file d'attente",
  },
};
// Checkouts post here, returns to /kiosk/movements/<rental>/return-lines: the faults catch both.
const MOVEMENTS = '/kiosk/movements';
// Long enough for a loaded machine, short enough to notice a screen that never confirms.
const CONFIRM_WITHIN_MS = 45000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A small seeded generator (mulberry32): the same seed gives the same run of choices. */
export function seededRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
  };
}

// ---- the process tree --------------------------------------------------------------------------

function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command name may hold spaces and parentheses: the fields start after the last ")".
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const [state, ppid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (state !== 'Z') table.set(Number(name), Number(ppid));
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function descendants(root, table = processTable()) {
  const found = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    for (const [child, parent] of table) if (parent === pid && !found.includes(child)) found.push(child), todo.push(child);
  }
  return found;
}

const KIOSK_EXE = realpathSync(KIOSK_BINARY);
const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
};

/** The live kiosk hosts started from this process (through WebKitWebDriver). */
export function kioskHosts() {
  return descendants(process.pid).filter((pid) => exeOf(pid) === KIOSK_EXE);
}

const signal = (pid, name) => {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
};

/**
 * SIGKILLs the host and everything below it (web and network processes). The tree is frozen first,
 * so no process can start a child between the walk and the kill; resolves once none is left.
 * Returns the pids killed.
 */
export async function killTree(host) {
  signal(host, 'SIGSTOP');
  let tree = [host];
  for (;;) {
    const more = descendants(host).filter((pid) => !tree.includes(pid));
    if (!more.length) break;
    for (const pid of more) signal(pid, 'SIGSTOP');
    tree = tree.concat(more);
  }
  for (const pid of tree) signal(pid, 'SIGKILL');
  await until(() => {
    const live = processTable();
    return tree.every((pid) => !live.has(pid));
  }, `the killed tree ${tree.join(' ')} to be gone`, 10000);
  return tree;
}

// ---- the screen --------------------------------------------------------------------------------

// Page side: from the press on, notes what the screen tells the operator, at the moment it shows:
// the success overlay, the queued toast and any other new toast.
const WATCH = `
  const [onServer, offline, queuedToast] = arguments;
  const seen = (window.__killWatch = []);
  const toasts = () => document.querySelectorAll('[data-sonner-toast]');
  // A toast taken over in place by a newer message tells that message too.
  for (const t of toasts()) t.__killSeen = t.textContent.trim();
  let overlay = null;
  const look = () => {
    const o = document.querySelector('[role=alertdialog]');
    if (o && o !== overlay) {
      overlay = o;
      const text = o.getAttribute('aria-label');
      seen.push({ what: text === onServer ? 'server' : text === offline ? 'queued' : 'other', overlay: true, text });
    }
    for (const t of toasts()) {
      const text = t.textContent.trim();
      if (t.__killSeen === text || !text) continue;
      t.__killSeen = text;
      seen.push({ what: text.includes(queuedToast) ? 'queued' : 'other', text });
    }
  };
  new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
  look();`;
const SEEN = 'return window.__killWatch ?? [];';
const QUEUE_STATS = 'const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then(done, (e) => done({ error: String(e) }));';

/** The strongest confirmation among screen notes: on the server, else queued, else none. */
export function confirmation(notes) {
  if (notes.some((n) => n.what === 'server')) return 'server';
  if (notes.some((n) => n.what === 'queued')) return 'queued';
  return null;
}

/**
 * Compares what the server holds with what the screen confirmed. `ops` are {kind, renterId,
 * confirmed} (kind: 'checkout', the default, or 'return' with the `rentalId` it gives back;
 * confirmed: 'server', 'queued' or null); `movements` as the admin state lists them. A checkout
 * is applied as often as its renter has movements; a return as many units as its rental has
 * back (one unit lent: a return the server took twice would show two).
 */
export function tally(ops, movements) {
  const count = new Map();
  for (const m of movements) count.set(m.renter_id, (count.get(m.renter_id) ?? 0) + 1);
  const returned = (rentalId) =>
    (movements.find((m) => m.id === rentalId)?.lines ?? []).reduce((sum, l) => sum + (l.returned_quantity ?? 0), 0);
  const applied = (op) => (op.kind === 'return' ? returned(op.rentalId) : count.get(op.renterId) ?? 0);
  const lost = ops.filter((op) => op.confirmed && applied(op) === 0);
  const duplicated = ops.filter((op) => applied(op) > 1).map((op) => ({ ...op, applied: applied(op) }));
  return {
    operations: ops.length,
    returns: ops.filter((op) => op.kind === 'return').length,
    confirmed: ops.filter((op) => op.confirmed).length,
    confirmedOnServer: ops.filter((op) => op.confirmed === 'server').length,
    confirmedQueued: ops.filter((op) => op.confirmed === 'queued').length,
    applied: ops.filter((op) => applied(op) > 0).length,
    lost: lost.length,
    duplicated: duplicated.length,
    faulty: [...lost, ...duplicated],
  };
}

// ---- the run -----------------------------------------------------------------------------------

// The faults a press may meet, as admin rules for the movements POST (or every request).
const FAULTS = {
  none: () => [],
  slow: (rng) => [{ method: 'POST', path_prefix: MOVEMENTS, delay_ms: rng.int(300, 2000), count: 1 }],
  lostAnswer: () => [{ method: 'POST', path_prefix: MOVEMENTS, commit_then_drop: true, count: 1 }],
  dropMovements: () => [{ method: 'POST', path_prefix: MOVEMENTS, drop: true }],
  dropAll: () => [{ path_prefix: '/', drop: true }],
  slowDrop: (rng) => [{ path_prefix: '/', delay_ms: rng.int(300, 1500), drop: true }],
};

/**
 * Runs `kills` rounds, each ending in one SIGKILL of the kiosk's tree at a moment drawn from
 * `seed`, then drains the queue and compares. `say` receives progress lines. Resolves with the
 * report; throws only when the set-up itself fails.
 */
export async function runKillHarness({ kills, seed, say = () => {} }) {
  const started = Date.now();
  const rng = seededRandom(seed);
  const profile = makeProfile('kill');
  const server = await startDemoServer(profile.root, `e2e-kill-${process.pid}`);
  const ops = [];
  const stalls = [];
  let kiosk = null;
  let keyring = null;
  let killCount = 0;
  // Kills that found a live host: a kill of an already dead kiosk tests nothing.
  let treesKilled = 0;
  // Kills that left the server handling a movement request of the dead kiosk.
  let killsDuringSend = 0;
  let round = 0;

  const faults = async (rules) => {
    await server.admin('DELETE', '/faults');
    for (const rule of rules) await server.admin('POST', '/faults', rule);
  };
  const start = async () => {
    kiosk = await launchKiosk(profile, { env: keyring.env });
    await kiosk.session.waitFor('return location.pathname === "/cockpit" && !!document.querySelector("[data-testid=cockpit]")', 60000);
    focusKioskWindow();
  };
  const kill = async (why) => {
    const hosts = kioskHosts();
    let processes = 0;
    for (const host of hosts) processes += (await killTree(host)).length;
    killCount += 1;
    if (hosts.length) treesKilled += 1;
    if ((await server.log()).some((e) => e.status === null && e.method === 'POST' && e.path.startsWith(MOVEMENTS))) killsDuringSend += 1;
    await kiosk?.driver.stop();
    kiosk = null;
    say(`kill ${killCount} (round ${round}, ${why}; ${hosts.length ? `${processes} processes` : 'host already gone'})`);
  };
  // A kiosk that does not come up again is killed and started once more: the run goes on.
  const restart = async () => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await start();
      } catch (error) {
        if (attempt === 3) throw error;
        stalls.push({ round, at: 'start', error: error.message.slice(0, 300) });
        for (const host of kioskHosts()) await killTree(host);
        await kiosk?.driver.stop();
      }
    }
  };

  /** Shows the mode tab named `label` (a started kiosk shows the rental mode, a return leaves its own). */
  async function showTab(label) {
    const selected = await kiosk.session.execute('return document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("aria-label") ?? null;');
    if (selected !== label) await clickButton(kiosk.session, label);
  }

  /**
   * One operation (`kind` 'checkout' or 'return') for a fresh renter: a checkout fills the cart
   * while the server answers; a return is of a one-unit rental made through the API, opened by
   * scanning the renter in the return mode. Then `fault` and the press. With `killAfterMs`, the
   * tree is killed that long after the press (or at once if the screen confirmed earlier and
   * `killAfterMs` has passed); otherwise the confirmation is awaited.
   */
  async function operate(kind, fault, killAfterMs = null) {
    const screen = SCREEN[kind];
    // A return's rental is made while no fault drops it (see `keepLoansReady`).
    const loan = kind === 'return' ? loans.shift() : null;
    const renter = loan?.renter ?? (await server.api('POST', '/renters', { name: `Kill ${seed}-${ops.length + 1}` })).data;
    const op = { n: ops.length + 1, kind, round, renterId: renter.id, rentalId: loan?.rental.id, fault, confirmed: null, killAfterMs };
    ops.push(op);
    const renterLabel = { name: renter.name, label: `QXV:1:c:${renter.uuid}` };
    await showTab(screen.tab);
    if (kind === 'checkout') {
      await fillCart(kiosk.session, renterLabel, [item]);
    } else {
      await renterSearchHasFocus(kiosk.session);
      scan(renterLabel.label);
      await selectedRenterIs(kiosk.session, renter.name);
      await waitForPage(kiosk.session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor', 15000, item.name);
    }
    await kiosk.session.execute(WATCH, screen.doneOnServer, screen.doneOffline, screen.queuedToast);
    await faults(FAULTS[fault](rng));
    await clickButton(kiosk.session, screen.validate);
    const pressed = Date.now();
    for (;;) {
      // The kill follows the last look at once: what the screen showed until then is what counts.
      const notes = await kiosk.session.execute(SEEN);
      op.confirmed = confirmation(notes);
      if (killAfterMs !== null && Date.now() - pressed >= killAfterMs) return op;
      // The queued toast comes first; the overlay ends the operation.
      if (killAfterMs === null && notes.some((n) => n.overlay)) break;
      if (Date.now() - pressed > CONFIRM_WITHIN_MS) throw new Error(`${kind} ${op.n} (${fault}) was never confirmed`);
      await sleep(20);
    }
    await kiosk.session.execute('document.querySelector("[role=alertdialog]")?.click();');
    return op;
  }
  const kindOf = () => rng.pick(['checkout', 'return']);
  // One-unit rentals of renters of their own, ready for the returns of a round: made through the
  // API at the round's start, while no fault drops the movements POST.
  const loans = [];
  async function keepLoansReady() {
    while (loans.length < 3) {
      const renter = (await server.api('POST', '/renters', { name: `Kill ${seed} loan ${ops.length + loans.length + 1}` })).data;
      const rental = await server.api('POST', MOVEMENTS, { kind: 'rental', renter_id: renter.id, status: 'ongoing', lines: [{ item_id: item.id, quantity: 1 }] });
      loans.push({ renter, rental });
    }
  }

  let item;
  try {
    item = (await server.api('POST', '/items', { name: 'Caisse tournante', quantity: 9999 })).data;
    item = { id: item.id, name: item.name, label: `QXV:1:i:${item.uuid}` };
    writeProvisioning(profile, server, { scannerTimeoutMs: 500, soundEnabled: false });
    keyring = await startKeyring(profile);
    await restart();

    for (round = 1; round <= kills; round++) {
      const moment = rng.pick(['press', 'send', 'queued', 'replay']);
      try {
        if (!kiosk) await restart();
        await faults([]);
        await keepLoansReady();
        // Only this round's requests are looked at; the server keeps a bounded log.
        await server.admin('DELETE', '/log');
        if (moment === 'press') {
          const fault = rng.pick(['none', 'lostAnswer', 'dropAll', 'slow']);
          await operate(kindOf(), fault, rng.int(0, 300));
          await kill(`right after a press, ${fault}`);
        } else if (moment === 'send') {
          const fault = rng.pick(['slow', 'slowDrop', 'dropAll']);
          await operate(kindOf(), fault, rng.int(0, 1800));
          await kill(`during a send, ${fault}`);
        } else {
          // At times a checkout the server takes first (its answer possibly slow or lost once).
          if (rng.next() < 0.35) await operate(kindOf(), rng.pick(['none', 'lostAnswer', 'slow']));
          // Writes queued through an outage: scans still answer while only the movements are
          // dropped; the last press may meet a server that answers nothing at all.
          const queued = rng.int(1, 2);
          for (let k = 1; k < queued; k++) await operate(kindOf(), 'dropMovements');
          await operate(kindOf(), rng.pick(['dropMovements', 'dropAll']));
          if (moment === 'queued') {
            await sleep(rng.int(0, 1500));
            await kill('with writes queued, server out of reach');
            await restart();
            await sleep(rng.int(0, 2000));
            await faults([]);
          } else {
            // Server back, its first replayed answers possibly slow; the kill falls somewhere in
            // the replay run, which starts with the first movement the server does not drop.
            const mark = Math.max(0, ...(await server.log()).map((e) => e.seq));
            await faults(rng.next() < 0.5 ? [] : FAULTS.slow(rng));
            const replayed = (e) => e.seq > mark && e.method === 'POST' && e.path.startsWith(MOVEMENTS) && e.fault !== 'drop';
            await until(
              async () => (await server.log()).some(replayed),
              'the replay to start',
              30000,
            );
            await sleep(rng.int(0, 1500));
            await kill('while the queue replays');
          }
        }
      } catch (error) {
        stalls.push({ round, at: moment, error: error.message.slice(0, 300) });
        say(`round ${round}: ${error.message.slice(0, 200)}`);
        await faults([]);
        await kill('to recover');
      }
    }

    // Drain: server reachable, kiosk running, until nothing is pending.
    await faults([]);
    if (!kiosk) await restart();
    let stats;
    await until(
      async () => {
        stats = await kiosk.session.executeAsync(QUEUE_STATS).catch(() => null);
        return stats && stats.pending === 0;
      },
      'the queue to drain',
      120000,
    );
    // A request the server was still holding (a slow fault) when its kiosk died finishes on its own.
    await until(async () => (await server.log()).every((e) => e.status !== null), 'the server to finish every request', 30000);
    const result = tally(ops, await server.movements());
    return {
      seed,
      kills: killCount,
      treesKilled,
      killsDuringSend,
      ...result,
      unconfirmed: result.operations - result.confirmed,
      queueLeft: stats,
      stalls,
      wallTimeS: Math.round((Date.now() - started) / 1000),
    };
  } finally {
    if (kiosk) await kiosk.close();
    await keyring?.stop();
    await server.stop();
    profile.remove();
  }
}

/** The report's figures as lines for a person. */
export function formatReport(r) {
  return [
    `seed ${r.seed}: ${r.kills} kills (${r.treesKilled} of a live kiosk, ${r.killsDuringSend} during a send), ${r.operations - r.returns} checkouts and ${r.returns} returns in ${r.wallTimeS} s`,
    `confirmed ${r.confirmed} (${r.confirmedOnServer} on the server, ${r.confirmedQueued} queued), unconfirmed ${r.unconfirmed}`,
    `applied ${r.applied}, lost ${r.lost}, duplicated ${r.duplicated}, runs that had to recover ${r.stalls.length}`,
    `left in the queue: ${r.queueLeft?.pending ?? '?'} pending, ${r.queueLeft?.conflicts ?? '?'} in conflict, ${r.queueLeft?.failed ?? '?'} failed`,
  ];
}

// Run as a program (the long form): KILLS (default 500) and KILL_SEED from the environment, the
// report printed and, with an argument, written there as JSON. Exits 1 on a loss, a duplicate or
// a write left in conflict.
if (process.argv[1] && realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url))) {
  const kills = Number(process.env.KILLS ?? 500);
  const seed = Number(process.env.KILL_SEED ?? Math.floor(Math.random() * 2 ** 31));
  console.log(`kill and replay: ${kills} kills, KILL_SEED=${seed}`);
  const t0 = Date.now();
  const report = await runKillHarness({ kills, seed, say: (line) => console.log(`[${Math.round((Date.now() - t0) / 1000)} s] ${line}`) });
  for (const line of formatReport(report)) console.log(line);
  if (process.argv[2]) writeFileSync(process.argv[2], `${JSON.stringify(report, null, 2)}\n`);
  process.exitCode = report.lost === 0 && report.duplicated === 0 && report.queueLeft?.conflicts === 0 ? 0 : 1;
}
