// The PIN that guards the settings, in the real window: once left, the settings cannot be
// reached again by a step back in the history, and the keys that leave kiosk mode do not turn an
// open settings PIN request into a kiosk-exit request. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { counter } from './lib/counter.mjs';
import { clickButton, waitForPage } from './lib/page.mjs';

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
    assert.doesNotMatch(dialog, /Quitter le mode kiosk/);
    for (const digit of PIN) await clickButton(session, digit, { near: 'Annuler' });
    await waitForPage(session, 'return location.pathname === "/setup";', 'the settings');
  });
});
