// A scanner types into whatever field has the focus. In the renter search field a label's code
// would only search renters by its text, so a scanner burst that reads as one of the kiosk's own
// label codes is taken out of the field and handed on as a scan; typing by hand is untouched.
//
// The characters of a burst after its first are held back from the field while it lasts: each
// character typed into the field costs the web view a render of the picker, and the scanner's
// characters arrive faster than that, so they would queue up and the scan would be handled long
// after the scanner's Enter. Held characters that turn out not to be a label (a person typing
// fast, a scanned phone number) are put into the field once the burst ends.
import { isLabelCode } from '../../core/lib/scanCode';
import { BURST_GAP_MS, isCharacterKey } from '../../core/lib/scannerKeys';

export type FieldKey =
  /** Enter ended a label burst: the field goes back to `textBefore` and `code` is a scan. */
  | { kind: 'scan'; code: string; textBefore: string }
  /** A character of a running burst: it is not typed; `takeHeld` gives it back if needed. */
  | { kind: 'hold' }
  /** Anything else keeps its default action, after the held characters are put back. */
  | { kind: 'pass' }
  /** A key the scanner presses to type a character (Shift): it changes nothing here. */
  | { kind: 'modifier' };

export interface FieldBurst {
  /** Feed every key-down of the field, with its time stamp and the field's text at that moment. */
  key: (key: string, time: number, fieldText: string) => FieldKey;
  /** The characters held back and not yet given back, in typing order; empties the hold. */
  takeHeld: () => string;
}

/** Keys a scanner holds down to type its characters; they neither end a burst nor break a hold. */
const TYPING_MODIFIERS = new Set(['Shift', 'AltGraph']);

/** `gapLimitMs`: the largest gap between two characters of one scanner burst. */
export function createFieldBurst(gapLimitMs: () => number): FieldBurst {
  let burst = '';
  let textBefore = '';
  let held = '';
  let lastAt = Number.NEGATIVE_INFINITY;
  const reset = () => {
    burst = '';
    lastAt = Number.NEGATIVE_INFINITY;
  };
  return {
    key(key, time, fieldText) {
      const gap = time - lastAt;
      if (key === 'Enter') {
        const code = burst;
        const before = textBefore;
        reset();
        if (gap <= gapLimitMs() && code !== '' && isLabelCode(code)) {
          // The held characters were part of the code: they never reach the field.
          held = '';
          return { kind: 'scan', code, textBefore: before };
        }
        return { kind: 'pass' };
      }
      if (TYPING_MODIFIERS.has(key)) return { kind: 'modifier' };
      if (!isCharacterKey(key)) {
        // Named keys (Backspace, arrows, Control) are a person's: the burst ends.
        reset();
        return { kind: 'pass' };
      }
      if (gap > gapLimitMs() || burst === '') {
        burst = '';
        // What the field will hold once anything still held is back in it.
        textBefore = fieldText + held;
      }
      burst += key;
      lastAt = time;
      // A gap this short follows a character of this burst, so the burst's first always passes.
      if (gap < BURST_GAP_MS) {
        held += key;
        return { kind: 'hold' };
      }
      return { kind: 'pass' };
    },
    takeHeld() {
      const text = held;
      held = '';
      return text;
    },
  };
}
