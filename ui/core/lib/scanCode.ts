// Scan codes as the kiosk's labels carry them: "QXV:1:<kind>:<uuid>", kind "i" item,
// "v" variant, "c" renter. Codes are only canonicalised here; the server resolves them.

const CONTROL_CHARACTERS = /[\u0000-\u001F\u007F\uFEFF]/g;
const SCAN_CODE = /^QXV[:;|]1[:;|]([A-Z])[:;|]([0-9A-F-]{36})$/i;

/**
 * Cleans a scanned text before it is sent to the server: control characters and byte-order
 * marks go, surrounding white space goes, and a kiosk scan code read with other separators
 * (";" or "|", as some keyboard layouts type ":") or another letter case is written back in
 * its canonical form. Any other code is returned as cleaned, its case untouched.
 */
export function normalizeScanCode(raw: string): string {
  const cleaned = raw.replace(CONTROL_CHARACTERS, '').trim();
  const match = SCAN_CODE.exec(cleaned);
  if (!match) return cleaned;
  return `QXV:1:${match[1].toLowerCase()}:${match[2].toLowerCase()}`;
}

const LABEL_CODE = /^QXV:1:[icv]:[0-9a-f-]{36}$/;

/** True when the text is, once normalised, a code printed on one of the kiosk's own labels. */
export function isLabelCode(raw: string): boolean {
  return LABEL_CODE.test(normalizeScanCode(raw));
}
