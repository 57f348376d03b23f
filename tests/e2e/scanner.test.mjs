// The scanner in the real window: a keyboard-emulating scanner is played by xdotool (lib/scanner.mjs).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { focusKioskWindow, scan } from './lib/scanner.mjs';

let profile;
let kiosk;

before(async () => {
  profile = makeProfile('scanner');
  kiosk = await launchKiosk(profile);
  // An unconfigured kiosk lands on the setup screen, which listens to the scanner.
  await kiosk.session.waitFor('return location.pathname === "/setup"');
  focusKioskWindow();
});

after(async () => {
  await kiosk?.close();
  profile?.remove();
});

test('a QR burst ended by Return reaches the current screen once, exactly as typed', async () => {
  const code = 'QXV:1:I:3F2504E0-4F89-11D3-9A0C-0305E82C3301';
  assert.equal(await kiosk.session.execute('return window.__lastScan ?? null'), null);
  scan(code);
  const received = await kiosk.session.waitFor('return window.__lastScan');
  assert.equal(received.code, code);
  // Any second delivery would have come with the same key events; give it a moment to show.
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await kiosk.session.execute('return window.__lastScan.count'), 1);
});
