// The scanner in the real window: a keyboard-emulating scanner is played by xdotool, which types
// through the X server exactly as a USB scanner's key strokes arrive.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** Gives the kiosk window the keyboard focus (without a window manager only windowfocus works). */
function focusKioskWindow() {
  const [id] = xdotool('search', '--sync', '--onlyvisible', '--name', '^Kelvora Kiosk$').split('\n');
  xdotool('windowfocus', '--sync', id);
}

/** A scanner burst: the code at scanner speed, then Return. */
function scan(code) {
  // Return goes in the same `type` call ("\r"), at the burst's pace as a scanner sends it: a
  // separate `xdotool key Return` lands 25-75 ms later (a process start), too near the 100 ms
  // gap limit on a loaded machine.
  xdotool('type', '--delay', '8', `${code}\r`);
}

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
