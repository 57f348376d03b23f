// What the text of the search field stands for when "add" is pressed.
import { isLabelCode } from '../core/lib/scanCode';

/**
 * A code, as a scanner or an operator copying a label types it: one of the kiosk's label codes,
 * or a single word with a digit in it ("RAD-002", "ITM-MAG-001", a manufacturer's barcode).
 * Anything else ("Perceuse", "rallonge 25 m") is a name to search for.
 */
export function looksLikeCode(text: string): boolean {
  const typed = text.trim();
  if (isLabelCode(typed)) return true;
  return typed !== '' && !/\s/.test(typed) && /\d/.test(typed);
}
