// The counter (cockpit) as the real-window tests drive it: one describe's kiosk against a fresh
// demo server, and waits on what the screen shows of the renter, the cart and the mode.
import { after, before } from 'node:test';
import { configuredKiosk, startDemoServer } from './demoServer.mjs';
import { makeProfile } from './kiosk.mjs';
import { waitForPage } from './page.mjs';
import { focusKioskWindow, scan } from './scanner.mjs';

export const RENTER_SEARCH = 'Nom ou prénom du bénévole';
// A loaded test machine can stretch a burst's key gaps well past a real scanner's.
const SETTINGS = { scannerTimeoutMs: 500, soundEnabled: false };

/**
 * One describe's counter: a fresh server and a new kiosk configured against it (`env`: more of
 * the kiosk's environment, or a function giving it when the kiosk starts).
 */
export function counter(name, prepare, settings = SETTINGS, env = {}) {
  const c = {};
  before(async () => {
    c.profile = makeProfile(name);
    c.server = await startDemoServer(c.profile.root, `e2e-${name}-${process.pid}`);
    await prepare?.(c.server);
    const seeded = new Set((await c.server.movements()).map((m) => m.id));
    c.newMovements = async () => (await c.server.movements()).filter((m) => !seeded.has(m.id)).sort((a, b) => a.id - b.id);
    c.kiosk = await configuredKiosk(c.profile, c.server, settings, typeof env === 'function' ? env() : env);
    c.session = c.kiosk.session;
    focusKioskWindow();
  });
  after(async () => {
    await c.kiosk?.close();
    await c.server?.stop();
    c.profile?.remove();
  });
  return c;
}

/** The POST requests the server received for `path`, in arrival order. */
export const posts = async (server, path) => (await server.log()).filter((e) => e.method === 'POST' && e.path === path);
/** A movement as compared in the tests: kind, renter, status and lines. */
export const movementShape = ({ kind, renter_id, status, lines }) => ({
  kind,
  renter_id,
  status,
  lines: lines.map(({ item_id, item_variant_id, quantity }) => ({ item_id, item_variant_id, quantity })),
});

/** Waits until the renter search field has the keyboard focus (nobody is being served). */
export function renterSearchHasFocus(session) {
  return waitForPage(
    session,
    'return document.activeElement?.getAttribute("placeholder") === arguments[0];',
    'the renter search field to have the focus',
    15000,
    RENTER_SEARCH,
  );
}

/** Waits until the renter card shows `name`. */
export function selectedRenterIs(session, name) {
  return waitForPage(
    session,
    'return document.querySelector("[data-testid=selected-renter]")?.textContent.includes(arguments[0]);',
    `${name} as the current renter`,
    15000,
    name,
  );
}

/** Waits until the cart lists exactly `items`, in this order. */
export function cartHolds(session, items) {
  return waitForPage(
    session,
    `const cart = [...document.querySelectorAll('section[aria-label]')].find((s) => s.getAttribute('aria-label').startsWith('Panier ('));
     const names = cart ? [...cart.querySelectorAll('li')].map((li) => li.querySelector('[title]')?.getAttribute('title')) : null;
     return JSON.stringify(names) === JSON.stringify(arguments[0]);`,
    `the cart to hold ${items.map((i) => i.name).join(', ')}`,
    15000,
    items.map((i) => i.name),
  );
}

/** Selects `renter` by their label and scans `items` into the cart, one after the other. */
export async function fillCart(session, renter, items) {
  await renterSearchHasFocus(session);
  scan(renter.label);
  await selectedRenterIs(session, renter.name);
  for (let n = 1; n <= items.length; n++) {
    scan(items[n - 1].label);
    await cartHolds(session, items.slice(0, n));
  }
}

/** Waits until the mode tab named `label` is the selected one. */
export function activeTabIs(session, label) {
  return waitForPage(
    session,
    'return document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("aria-label") === arguments[0];',
    `the ${label} tab`,
    15000,
    label,
  );
}

/** Closes the success overlay by a click and waits for the screen to be ready for the next person. */
export async function dismissSuccess(session) {
  await session.execute('document.querySelector("[role=alertdialog]")?.click();');
  await waitForPage(session, 'return !document.querySelector("[role=alertdialog]") && !document.querySelector("[data-testid=selected-renter]");', 'the counter to start over');
}

/**
 * Waits until the cart whose heading starts with `heading` (the localised "Cart (") lists exactly
 * `lines`, each [name, quantity], in this order.
 */
export function cartLinesAre(session, heading, lines) {
  return waitForPage(
    session,
    `const [heading, lines] = arguments;
     const cart = [...document.querySelectorAll('section[aria-label]')].find((s) => s.getAttribute('aria-label').startsWith(heading));
     const shown = cart ? [...cart.querySelectorAll('li')].map((li) => [li.querySelector('[title]')?.getAttribute('title'), Number(li.querySelector('input')?.value)]) : null;
     return JSON.stringify(shown) === JSON.stringify(lines);`,
    `the cart to hold ${JSON.stringify(lines)}`,
    15000,
    heading,
    lines,
  );
}

/** The offline queue's figures: { pending, failed, conflicts, total }. */
export const queueStats = (session) =>
  session.executeAsync('const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then(done, (e) => done(String(e)));');
