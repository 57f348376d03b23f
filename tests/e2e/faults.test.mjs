// The three writes of the counter — a checkout, the return of an open rental and a bulk return —
// while the server fails each of them in turn: the connection dropped, the answer later than the
// kiosk's 15 s time-out, 500, 401, 422, and the write committed before the connection is dropped.
// Whatever the screen told the operator, a write told as done is on the server exactly once, or
// shows as pending; once the fault is lifted, what waits is replayed (or sent again by the
// operator) and lands exactly once. The server's state and its request log are the proof; the
// fault is on the write's own path, so the server keeps answering everything else. One kiosk and
// one server per write, going through the faults one after the other. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { counter, dismissSuccess, fillCart, queueStats, renterSearchHasFocus, selectedRenterIs } from './lib/counter.mjs';
import { clickButton, openByNavigation, waitForPage, waitForText } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';
import { until } from './lib/services.mjs';

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
// Twelve in stock, out on no rental at the start.
const TALKIE = { id: 102, name: 'Talkie festival', code: 'ITM-TLK-002', label: 'QXV:1:i:10000000-0000-4000-8000-000000000102' };
const CLIENT_TIMEOUT_MS = 15000;
const SAVE_SETUP = 'Enregistrer et lancer';
const UNREACHABLE = 'Serveur injoignable — vérifiez la connexion';
const TOO_LATE = 'Le serveur ne répond pas à temps — vérifiez la connexion';

// What the screen tells at the press: done, queued (told done offline and pending), an error
// toast, or the setup screen (the kiosk signs out on a 401).
const DONE = { kind: 'done' };
const QUEUED = { kind: 'queued' };
const SIGNED_OUT = { kind: 'signed-out' };
const error = (text) => ({ kind: 'error', text });

const REFUSAL_500 = 'Base de données indisponible';
const REFUSAL_422 = 'Stock insuffisant pour Talkie festival';

// `applied`: what the server holds once the screen has answered — 0 when the fault keeps the
// write from being handled, 1 when it is handled before the answer is lost, null when it is
// handled at a moment the test does not pin down (after the kiosk gave up waiting).
const FAULTS = [
  { name: 'connection dropped', rule: { drop: true }, applied: 0, counter: QUEUED, bulk: error(UNREACHABLE) },
  { name: 'answer after the time-out', rule: { delay_ms: CLIENT_TIMEOUT_MS + 3000 }, applied: null, counter: QUEUED, bulk: error(TOO_LATE) },
  { name: '500', rule: { status: 500, message: REFUSAL_500 }, applied: 0, counter: error(REFUSAL_500), bulk: error(REFUSAL_500) },
  { name: '401', rule: { status: 401 }, applied: 0, counter: SIGNED_OUT, bulk: SIGNED_OUT },
  { name: '422', rule: { status: 422, message: REFUSAL_422 }, applied: 0, counter: error(REFUSAL_422), bulk: error(REFUSAL_422) },
  { name: 'commit, then connection dropped', rule: { commit_then_drop: true }, applied: 1, counter: QUEUED, bulk: error(UNREACHABLE) },
];

/** Léa's new rental of one talkie, made through the API: what the return flows give back. */
async function lendTalkie(server) {
  return server.api('POST', '/kiosk/movements', {
    kind: 'rental',
    renter_id: LEA.id,
    status: 'ongoing',
    lines: [{ item_id: TALKIE.id, quantity: 1 }],
  });
}

const talkieLine = (m) => m.lines.find((l) => l.item_id === TALKIE.id);
const returnedOn = async (server, rental) => talkieLine((await server.movements()).find((m) => m.id === rental.id)).returned_quantity;

// Each flow: its column of FAULTS, the fault's path, the case's subject (`arrange`), the
// operator's steps up to the press (`fill`), the press, what the screen says for each outcome, and
// how often the subject was applied according to the server's state.
const FLOWS = [
  {
    name: 'cockpit checkout',
    column: 'counter',
    rulePath: '/kiosk/movements',
    isWrite: (path) => path === '/kiosk/movements',
    arrange: async ({ server }) => new Set((await server.movements()).map((m) => m.id)),
    fill: ({ session }) => fillCart(session, LEA, [TALKIE]),
    press: ({ session }) => clickButton(session, "✓ VALIDER L'EMPRUNT"),
    told: {
      done: [`overlay: Emprunt validé ! Pour ${LEA.name}`],
      queued: [`overlay: Emprunt validé (hors ligne) ! Pour ${LEA.name}`, "warning: Hors ligne — emprunt mis en file d'attente"],
    },
    afterTold: ({ session }) => dismissSuccess(session),
    applied: async ({ server }, before) =>
      (await server.movements()).filter(
        (m) => !before.has(m.id) && m.kind === 'rental' && m.renter_id === LEA.id && m.lines.some((l) => l.item_id === TALKIE.id),
      ).length,
  },
  {
    name: 'cockpit return of an open rental',
    column: 'counter',
    // Every return (the path goes on with the rental), never the checkout.
    rulePath: '/kiosk/movements/',
    isWrite: (path) => /^\/kiosk\/movements\/[^/]+\/return-lines$/.test(path),
    arrange: ({ server }) => lendTalkie(server),
    async fill({ session }) {
      await renterSearchHasFocus(session);
      scan(LEA.label);
      await selectedRenterIs(session, LEA.name);
      // The mode stays as the last journey left it; a new page starts in the rental mode.
      const mode = await session.execute('return document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("aria-label");');
      if (mode !== 'Retour') await clickButton(session, 'Retour');
      await waitForPage(session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor', 15000, TALKIE.name);
    },
    press: ({ session }) => clickButton(session, '✓ VALIDER LE RETOUR'),
    told: {
      done: [`overlay: Retour validé ! Pour ${LEA.name}`],
      queued: [`overlay: Retour validé (hors ligne) ! Pour ${LEA.name}`, "warning: Hors ligne — retour mis en file d'attente"],
    },
    afterTold: ({ session }) => dismissSuccess(session),
    applied: ({ server }, rental) => returnedOn(server, rental),
  },
  {
    name: 'bulk return',
    column: 'bulk',
    rulePath: '/kiosk/bulk-return',
    isWrite: (path) => path === '/kiosk/bulk-return',
    open: ({ session }) => openByNavigation(session, '/bulk-return'),
    arrange: ({ server }) => lendTalkie(server),
    async fill({ session }) {
      await waitForText(session, 'Scannez des outils pour les ajouter ici.');
      scan(TALKIE.code);
      await waitForText(session, 'Retourner 1 outil');
    },
    press: ({ session }) => clickButton(session, 'Retourner 1 outil'),
    // A list that got no answer is held as it was sent: the operator sends it again as it is.
    async pressAgain({ session }) {
      const held = await session.execute('return document.body.innerText.includes("Envoyé, en attente de réponse");');
      await clickButton(session, held ? 'Renvoyer' : 'Retourner 1 outil');
    },
    told: { done: ['success: 1 retourné, 0 en échec'] },
    afterTold: ({ session }) => waitForText(session, 'Scannez des outils pour les ajouter ici.'),
    applied: ({ server }, rental) => returnedOn(server, rental),
  },
];

// Page side: every success overlay and toast as it appears ("overlay: …", "<toast type>: …"),
// kept in the session's storage so that what showed just before a page reload is not lost.
const WATCH_SCREEN = `
  if (window.__faultsWatch) return;
  window.__faultsWatch = true;
  // A toast taken over in place by a newer message tells that message too.
  const seen = new WeakMap();
  const fold = (s) => (s ?? '').replace(/\\s+/g, ' ').trim();
  const look = () => {
    for (const el of document.querySelectorAll('[role=alertdialog], [data-sonner-toast]')) {
      const text = fold(el.innerText);
      if (seen.get(el) === text || !text) continue;
      seen.set(el, text);
      const told = JSON.parse(sessionStorage.getItem('e2e-told') ?? '[]');
      told.push(el.matches('[role=alertdialog]') ? 'overlay: ' + text : el.dataset.type + ': ' + text);
      sessionStorage.setItem('e2e-told', JSON.stringify(told));
    }
  };
  new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
  look();`;
const TAKE_TOLD = `const told = JSON.parse(sessionStorage.getItem('e2e-told') ?? '[]'); sessionStorage.removeItem('e2e-told'); return told;`;

/**
 * Waits until the screen has told each of `expected` (each the start of a message); a message
 * meanwhile that starts with none of them nor of `allowed` fails (a success beside an error, say).
 */
async function screenTells(session, expected, timeoutMs, allowed = []) {
  const told = [];
  const missing = () => expected.filter((e) => !told.some((t) => t.startsWith(e)));
  await until(
    async () => {
      told.push(...(await session.execute(TAKE_TOLD)));
      return missing().length === 0;
    },
    `the screen to tell ${JSON.stringify(expected)}`,
    timeoutMs,
  ).catch((e) => assert.fail(`${e.message}; told: ${JSON.stringify(told)}`));
  const unexpected = told.filter((t) => ![...expected, ...allowed].some((e) => t.startsWith(e)));
  assert.deepEqual(unexpected, [], `told besides ${JSON.stringify(expected)}`);
}

const toldFor = (flow, outcome) => (outcome.kind === 'error' ? [`error: ${outcome.text}`] : flow.told[outcome.kind]);

/** The log's writes of `flow` after `since`, once each has its outcome (a held request may still be waiting). */
async function settledWrites(server, flow, since) {
  let writes;
  await until(
    async () => {
      writes = (await server.log()).filter((e) => e.seq > since && e.method === 'POST' && flow.isWrite(e.path));
      return writes.every((e) => e.status !== null);
    },
    'every write of the case to have its outcome',
    60000,
  );
  return writes;
}

/** How often the server applied a write: answers it produced with 2xx and not from a stored answer. */
const applications = (entries) => entries.filter((e) => e.handled_status >= 200 && e.handled_status < 300 && !e.replayed);

async function runCase(c, flow, fault) {
  const { session, server } = c;
  const subject = await flow.arrange(c);
  await session.execute(WATCH_SCREEN);
  await flow.fill(c);
  await session.execute(TAKE_TOLD);
  const since = Math.max(0, ...(await server.log()).map((e) => e.seq));
  await server.admin('POST', '/faults', { method: 'POST', path_prefix: flow.rulePath, ...fault.rule });
  try {
    await pressThroughFault(c, flow, fault, subject);
  } finally {
    await server.admin('DELETE', '/faults');
  }

  // Whatever keys the attempts carried, the server applied one of them, once.
  const writes = await settledWrites(server, flow, since);
  assert.equal(await flow.applied(c, subject), 1, 'applied once in the end');
  assert.equal(applications(writes).length, 1, `one write applied: ${JSON.stringify(writes)}`);
  assert.ok(writes.every((e) => e.idempotency_key), `every attempt carried a key: ${JSON.stringify(writes)}`);
  assert.deepEqual(await queueStats(session), { pending: 0, failed: 0, conflicts: 0, total: 0 });
}

/** The press under the fault, what it tells, the lifting of the fault and what follows until the write is done. */
async function pressThroughFault(c, flow, fault, subject) {
  const { session, server } = c;
  const outcome = fault[flow.column];
  await flow.press(c);

  // What the operator is told, and what the server holds at that moment. Signed out, the kiosk
  // reloads at the setup screen: what showed before may only be the refusal.
  if (outcome.kind === 'signed-out') {
    await waitForPage(session, 'return location.pathname === "/setup";', 'the setup screen');
    await screenTells(session, [], 0, ['error: ']);
  } else {
    await screenTells(session, toldFor(flow, outcome), 4 * CLIENT_TIMEOUT_MS);
    if (outcome.kind !== 'error') await flow.afterTold(c);
  }
  if (fault.applied !== null) assert.equal(await flow.applied(c, subject), fault.applied, 'applied when the screen answered');
  if (outcome.kind === 'queued') {
    // Shown while the server answers (the fault is on the write alone): the indicator's count.
    await waitForText(session, '1 en attente', 30000);
    assert.deepEqual(await queueStats(session), { pending: 1, failed: 0, conflicts: 0, total: 1 });
  }

  await server.admin('DELETE', '/faults');
  if (outcome.kind === 'queued') {
    await until(async () => (await queueStats(session))?.total === 0, 'the queued write to be replayed', 60000);
  } else {
    // The operator does it again: the same press, or after signing in again the whole journey.
    if (outcome.kind === 'signed-out') {
      await clickButton(session, SAVE_SETUP);
      await waitForPage(session, 'return !!document.querySelector("[data-testid=cockpit]");', 'the counter screen', 30000);
      await flow.open?.(c);
      await session.execute(WATCH_SCREEN);
      await flow.fill(c);
    }
    await session.execute(TAKE_TOLD);
    await (flow.pressAgain ?? flow.press)(c);
    await screenTells(session, toldFor(flow, DONE), 2 * CLIENT_TIMEOUT_MS);
    await flow.afterTold(c);
  }
}

for (const flow of FLOWS) {
  describe(`${flow.name} while the server fails`, () => {
    const c = counter(`faults-${FLOWS.indexOf(flow)}`);
    before(() => flow.open?.(c));

    for (const fault of FAULTS) {
      const outcome = fault[flow.column];
      test(`${fault.name}: told ${outcome.kind}, and applied exactly once when lifted`, { timeout: 180000 }, () =>
        runCase(c, flow, fault),
      );
    }

  });
}
