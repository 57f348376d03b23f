// A keyboard-emulating scanner played by xdotool, which types through the X server exactly as a
// USB scanner's key strokes arrive.
import { execFileSync } from 'node:child_process';

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/**
 * Gives the kiosk window the keyboard focus (without a window manager only windowfocus works).
 * A window that closes while xdotool goes through the windows fails the whole call with X's
 * BadWindow (seen as a hung web process was ended): the kiosk's window is then looked for again.
 */
export function focusKioskWindow() {
  for (let attempt = 1; ; attempt += 1) {
    try {
      const [id] = xdotool('search', '--sync', '--onlyvisible', '--name', '^Kelvora Kiosk$').split('\n');
      xdotool('windowfocus', '--sync', id);
      return;
    } catch (error) {
      if (attempt === 5 || !/BadWindow/.test(String(error.stderr))) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
    }
  }
}

/** A scanner burst: the code at scanner speed, then Return. */
export function scan(code) {
  // Return goes in the same `type` call ("\r"), at the burst's pace as a scanner sends it: a
  // separate `xdotool key Return` lands 25-75 ms later (a process start), too near the 100 ms
  // gap limit on a loaded machine.
  xdotool('type', '--delay', '8', `${code}\r`);
}
