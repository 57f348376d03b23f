// The PIN that guards the settings, in the real window: once left, the settings cannot be
// reached again by a step back in the history, the keys that leave kiosk mode do not turn an
// open settings PIN request into a kiosk-exit request, and a rejected token (which reloads the
// page at the settings) opens them no more than a click does, nor shows the token.
// Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { counter } from './lib/counter.mjs';
import { clickButton, waitForPage } from './lib/page.mjs';
import { focusKioskWindow, scan } from './lib/scanner.mjs';

const PIN = '2468';
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const path = (session) => session.execute('return location.pathname;');

async function enterPin(session) {
  await waitForPage(session, 'return !!document.querySelector("[role=dialog] input");', 'the PIN dialog');
  for (const digit of PIN) await clickButton(session, digit, { near: 'Annuler' });
  await waitForPage(session, 'return location.pathname === "/setup";', 'the settings');
}

describe('settings behind the PIN', () => {
  const c = counter('pin-gate', undefined, { pin: PIN, scannerTimeoutMs: 500, soundEnabled: false });

  test('after saving, a step back in the history does not reopen the settings', { timeout: 120000 }, async () => {
    const { session } = c;
    await clickButton(session, 'Accès aux paramètres');
    await enterPin(session);
    await clickButton(session, 'Enregistrer et lancer');
    await waitForPage(session, 'return location.pathname === "/cockpit";', 'the cockpit after saving');

    await session.execute('history.back();');
    await new Promise((r) => setTimeout(r, 500)); // a navigation, if any, has happened by then
    assert.notEqual(await path(session), '/setup');
    assert.equal(await session.execute('return !!document.querySelector("form") && location.pathname === "/setup";'), false);
  });

  test('Ctrl+Shift+Q while the settings PIN is asked keeps it a settings request', { timeout: 120000 }, async () => {
    const { session } = c;
    if ((await path(session)) !== '/cockpit') await session.navigate('kelvora://localhost/cockpit');
    await clickButton(session, 'Accès aux paramètres');
    await waitForPage(session, 'return !!document.querySelector("[role=dialog] input");', 'the PIN dialog');
    xdotool('key', 'ctrl+shift+q');
    await new Promise((r) => setTimeout(r, 300));
    const dialog = await session.execute('return document.querySelector("[role=dialog]")?.textContent ?? "";');
    assert.match(dialog, /Accès aux paramètres/);
    assert.doesNotMatch(dialog, /Quitter le mode kiosque/);
    for (const digit of PIN) await clickButton(session, digit, { near: 'Annuler' });
    await waitForPage(session, 'return location.pathname === "/setup";', 'the settings');
  });

  test('a rejected token lands on the settings behind the PIN, and they never hold the token', { timeout: 120000 }, async () => {
    const { session, server } = c;
    if ((await path(session)) !== '/cockpit') await session.navigate('kelvora://localhost/cockpit');
    await waitForPage(session, 'return !!document.querySelector("[data-testid=cockpit]");', 'the cockpit');
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/scan', status: 401 });
    try {
      focusKioskWindow();
      scan('QXV:1:c:30000000-0000-4000-8000-000000000006');
      await waitForPage(session, 'return location.pathname === "/setup" && !!document.querySelector("[role=dialog] input");',
        'the PIN dialog at the settings');
    } finally {
      await server.admin('DELETE', '/faults');
    }
    const shown = () => session.execute('return document.documentElement.outerHTML;');
    assert.equal(await session.execute('return !!document.querySelector("form");'), false, 'the settings show behind the PIN');
    assert.ok(!(await shown()).includes(server.token), 'the token is in the page');

    for (const digit of PIN) await clickButton(session, digit, { near: 'Annuler' });
    await waitForPage(session, 'return !!document.querySelector("form input[type=password], form input[id$=-token]");', 'the settings form');
    assert.ok(!(await shown()).includes(server.token), 'the settings hold the token');
    const fields = await session.execute('return [...document.querySelectorAll("form input")].map((i) => i.value);');
    assert.ok(!fields.includes(server.token), `a field holds the token: ${JSON.stringify(fields)}`);
  });
});
