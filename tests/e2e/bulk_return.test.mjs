// The bulk-return screen in the real window against the demo inventory server: units scanned by a
// keyboard-emulating scanner (xdotool) go back to the rentals that hold them, all in one press, and
// a long list keeps the line just scanned in view. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { counter, posts } from './lib/counter.mjs';
import { saveScreenshot } from './lib/kiosk.mjs';
import { clickButton, openByNavigation, waitForPage, waitForText } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';

const RADIO = 104;
// Two units of the radio, each out on a rental of its own.
const RAD_002 = { label: 'QXV:1:v:20000000-0000-4000-8000-000000000402', rental: 5003 };
const RAD_003 = { label: 'QXV:1:v:20000000-0000-4000-8000-000000000403', rental: 5004 };
// Six tools by the codes on their labels; the last is a unit, whose line is for its rental.
const SIX = ['ITM-MAG-001', 'ITM-TLK-002', 'RAL-025', 'PER-001', 'GIL-001', 'RAD-001'];
const JOURNEY = { timeout: 180000 };

/** Waits until the list shows exactly the line keys `keys`, in this order. */
function linesAre(session, keys) {
  return waitForPage(
    session,
    'return JSON.stringify([...document.querySelectorAll("[data-line-key]")].map((li) => li.dataset.lineKey)) === JSON.stringify(arguments[0]);',
    `the lines ${keys.join(', ')}`,
    15000,
    keys,
  );
}

describe('bulk return at the counter with the scanner', () => {
  const c = counter('bulk-return');
  const radioLine = async (rental) => {
    const m = (await c.server.movements()).find((x) => x.id === rental);
    return m.lines.find((l) => l.item_id === RADIO);
  };

  test('two units of one item out on two rentals are returned together, each to its rental, in one press', JOURNEY, async () => {
    const { session, server } = c;
    await openByNavigation(session, '/bulk-return');
    await waitForText(session, 'Scannez des outils pour les ajouter ici.');

    scan(RAD_002.label);
    await linesAre(session, [`${RADIO}@${RAD_002.rental}`]);
    scan(RAD_003.label);
    await linesAre(session, [`${RADIO}@${RAD_002.rental}`, `${RADIO}@${RAD_003.rental}`]);
    await waitForText(session, 'Emprunt #5003 sélectionné · Equipe Scene');

    await clickButton(session, 'Retourner 2 outils');
    await waitForText(session, '2 retournés, 0 en échec');
    await waitForText(session, 'Scannez des outils pour les ajouter ici.');

    for (const unit of [RAD_002, RAD_003]) {
      const line = await radioLine(unit.rental);
      assert.equal(line.returned_quantity, 1, `rental ${unit.rental}: ${JSON.stringify(line)}`);
    }
    const sent = await posts(server, '/kiosk/bulk-return');
    assert.equal(sent.length, 1, JSON.stringify(sent));
    assert.equal(sent[0].status, 200);
    assert.ok(sent[0].idempotency_key, 'the bulk return carried an idempotency key');
  });

  test('the sixth line scanned is in view; the list is still there after a visit to the counter', JOURNEY, async () => {
    const { session } = c;
    const keys = [];
    for (const code of SIX) {
      scan(code);
      await waitForPage(session, 'return document.querySelectorAll("[data-line-key]").length === arguments[0];', `line ${keys.length + 1}`, 15000, keys.length + 1);
      keys.push(await session.execute('return [...document.querySelectorAll("[data-line-key]")].at(-1).dataset.lineKey;'));
    }
    assert.equal(keys.at(-1), `${RADIO}@5002`, 'the scanned unit goes back to the rental holding it');

    // The last line and the submit button lie wholly inside the list's visible part and the window.
    const inView = `
      const last = [...document.querySelectorAll('[data-line-key]')].at(-1).getBoundingClientRect();
      const box = document.querySelector('[data-testid=bulk-return-lines]').getBoundingClientRect();
      const submit = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Retourner')).getBoundingClientRect();
      return last.top >= box.top - 1 && last.bottom <= box.bottom + 1 && submit.bottom <= window.innerHeight;`;
    await waitForPage(session, inView, 'the last line and the submit button in view');
    saveScreenshot('bulk-return-six-lines.png');

    await openByNavigation(session, '/cockpit');
    await waitForPage(session, 'return !!document.querySelector("[data-testid=cockpit]");', 'the counter screen');
    await openByNavigation(session, '/bulk-return');
    await linesAre(session, keys);
    await waitForText(session, 'Retourner 6 outils');
  });
});
