export const MAX_COPIES = 50;

/**
 * The copy count typed in the print dialog: no number, or 0, counts as 1; the count is held
 * between 1 and 50 and cut to a whole number, so both ways of printing make the same copies.
 */
export function parseCopyCount(text: string): number {
  const value = Math.trunc(Number(text));
  if (!Number.isFinite(value) || value === 0) return 1;
  return Math.min(MAX_COPIES, Math.max(1, value));
}
