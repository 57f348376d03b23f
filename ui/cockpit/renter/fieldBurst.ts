// A scanner types into whatever field has the focus. In the renter search field a label's code
// would only search renters by its text, so a scanner burst that reads as one of the kiosk's own
// label codes is taken out of the field and handed on as a scan; typing by hand is untouched.
import { isLabelCode } from '../../core/lib/scanCode';

export interface FieldBurst {
  /** Feed every key-down of the field. Returns the scanned code when Enter ends a label burst. */
  key: (key: string, time: number, fieldText: string) => { code: string; textBefore: string } | null;
}

/** `gapLimitMs`: the largest gap between two characters of one scanner burst. */
export function createFieldBurst(gapLimitMs: () => number): FieldBurst {
  let burst = '';
  let textBefore = '';
  let lastAt = Number.NEGATIVE_INFINITY;
  return {
    key(key, time, fieldText) {
      const gap = time - lastAt;
      if (key === 'Enter') {
        const code = burst;
        const before = textBefore;
        burst = '';
        lastAt = Number.NEGATIVE_INFINITY;
        return gap <= gapLimitMs() && code !== '' && isLabelCode(code) ? { code, textBefore: before } : null;
      }
      if (key.length !== 1 && !(key.length === 2 && key.codePointAt(0)! > 0xffff)) {
        // Named keys (Backspace, arrows, modifiers) are a person's: the burst ends.
        if (key !== 'Shift') {
          burst = '';
          lastAt = Number.NEGATIVE_INFINITY;
        }
        return null;
      }
      if (gap > gapLimitMs() || burst === '') {
        burst = '';
        textBefore = fieldText;
      }
      burst += key;
      lastAt = time;
      return null;
    },
  };
}
